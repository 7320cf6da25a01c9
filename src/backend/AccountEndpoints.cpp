// The endpoints of the signed-in account under /v1/me, and the public server
// catalogue. Each tests its special statuses first, then ensureOk, then
// parses the reply.

#include "backend/AccountService.h"

#include "backend/BackendErrors.h"
#include "backend/WireReaders.h"
#include "core/Worker.h"

#include <QCoroFuture>

namespace tarvex {

namespace {

// Fails with `code` when the reply has `status`.
void failOn(const BufferedReply& reply, int status, const char* code)
{
    // Other statuses pass through, so several calls can follow one another; a reply has one
    // status, so at most one of them throws.
    if (reply.status == status)
        throw ApiException(QString::fromLatin1(code), status);
}

} // namespace

// For an id placed in a path: a slash or a question mark in it must not change the route. "a/b c"
// becomes "a%2Fb%20c". Text outside ASCII is encoded from its UTF-8 bytes, so the result is plain
// ASCII and fromLatin1 loses nothing.
QString AccountService::encodePathSegment(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QCoro::Task<MeResponse> AccountService::getMe(QString accessToken)
{
    // Holds the service until the coroutine ends, even if the caller drops its last reference
    // during the request. This needs the service to be owned by a shared_ptr, as
    // shared_from_this() throws otherwise. The parameters of these coroutines are taken by value
    // for a like reason: a reference could dangle after the first co_await.
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(Call::get(QStringLiteral("/v1/me"), accessToken));
    ensureOk(reply);
    co_return MeResponse::fromJson(jsonObject(reply));
}

QCoro::Task<std::optional<SubscriptionInfo>> AccountService::getSubscription(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply =
        co_await self->request(Call::get(QStringLiteral("/v1/me/billing/subscription"), accessToken));
    ensureOk(reply);
    // choose() gets the whole reply object and may return no subscription, which is a normal
    // result here and not a failure.
    co_return SubscriptionInfo::choose(jsonObject(reply));
}

QCoro::Task<QList<PaymentRecord>> AccountService::listPayments(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(Call::get(QStringLiteral("/v1/me/billing/payments"), accessToken));
    ensureOk(reply);
    // The second argument names the member of the reply that holds the records; it differs between
    // endpoints, as with "rows" for the usage by node.
    co_return recordList<PaymentRecord>(jsonObject(reply), "payments");
}

QCoro::Task<QList<TunnelDevice>> AccountService::listDevices(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(Call::get(QStringLiteral("/v1/me/devices"), accessToken));
    ensureOk(reply);
    co_return recordList<TunnelDevice>(jsonObject(reply), "devices");
}

QCoro::Task<void> AccountService::deleteDevice(QString accessToken, QString id)
{
    auto self = shared_from_this();
    // The id is encoded before it joins the path, while the fixed part is written as it is.
    const BufferedReply reply = co_await self->request(
        Call::make("DELETE", QStringLiteral("/v1/me/devices/") + encodePathSegment(id), accessToken));
    ensureOk(reply);
}

QCoro::Task<QList<DeviceSession>> AccountService::listSessions(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(Call::get(QStringLiteral("/v1/me/sessions"), accessToken));
    ensureOk(reply);
    co_return recordList<DeviceSession>(jsonObject(reply), "sessions");
}

QCoro::Task<void> AccountService::revokeSession(QString accessToken, QString id)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(
        Call::make("DELETE", QStringLiteral("/v1/me/sessions/") + encodePathSegment(id), accessToken));
    // The status is the whole answer: the reply's body is not parsed, and a normal return means
    // that the check passed.
    ensureOk(reply);
}

QCoro::Task<void> AccountService::attachEmail(QString accessToken, QString email, QString password)
{
    auto self = shared_from_this();
    Json body = Json::object();
    // toStdString() yields UTF-8, the encoding JSON text needs, so addresses and passwords outside
    // ASCII keep their characters.
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    const BufferedReply reply =
        co_await self->request(Call::post(QStringLiteral("/v1/me/auth/email"), std::move(body), accessToken));
    // Tested before the general check so that a 409 reaches the caller as "email_taken".
    failOn(reply, 409, "email_taken");
    ensureOk(reply);
}

QCoro::Task<void> AccountService::detachEmail(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply =
        co_await self->request(Call::make("DELETE", QStringLiteral("/v1/me/auth/email"), accessToken));
    // The same status has another meaning here than in attachEmail(): 409 becomes
    // "last_auth_method", the code detachPassphrase() uses too, so a caller can handle both
    // removals alike.
    failOn(reply, 409, "last_auth_method");
    ensureOk(reply);
}

QCoro::Task<QString> AccountService::attachPassphrase(QString accessToken)
{
    auto self = shared_from_this();
    Json body = Json::object();
    body["passphrase"] = std::string();
    const BufferedReply reply =
        co_await self->request(Call::post(QStringLiteral("/v1/me/auth/passphrase"), std::move(body), accessToken));
    ensureOk(reply);
    // The passphrase is taken from the reply and handed to the caller; the service keeps no copy
    // here. When optText finds none, the result is an empty string and not an exception, so the
    // caller has to test for it.
    co_return wire::optText(jsonObject(reply), "passphrase").value_or(QString());
}

QCoro::Task<void> AccountService::detachPassphrase(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply =
        co_await self->request(Call::make("DELETE", QStringLiteral("/v1/me/auth/passphrase"), accessToken));
    failOn(reply, 409, "last_auth_method");
    ensureOk(reply);
}

QCoro::Task<ReferralsInfo> AccountService::getReferrals(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(Call::get(QStringLiteral("/v1/me/referrals"), accessToken));
    ensureOk(reply);
    co_return ReferralsInfo::fromJson(jsonObject(reply));
}

QCoro::Task<UsageReport> AccountService::getUsage(QString accessToken, QString period)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(
        Call::get(QStringLiteral("/v1/me/usage?period=") + encodeQueryValue(period), accessToken));
    ensureOk(reply);
    co_return UsageReport::fromJson(jsonObject(reply));
}

QCoro::Task<QList<UsageByNode>> AccountService::getUsageByNode(QString accessToken, QString period)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(
        Call::get(QStringLiteral("/v1/me/usage/by-node?period=") + encodeQueryValue(period), accessToken));
    ensureOk(reply);
    co_return recordList<UsageByNode>(jsonObject(reply), "rows");
}

QCoro::Task<PromoRedemption> AccountService::redeemPromo(QString accessToken, QString code)
{
    auto self = shared_from_this();
    Json body = Json::object();
    body["code"] = code.toStdString();
    const BufferedReply reply =
        co_await self->request(Call::post(QStringLiteral("/v1/me/promo/redeem"), std::move(body), accessToken));
    // Each of the four statuses gets its own code for the caller to tell apart. A 409, for
    // example, passes the tests for 400 and 404 and throws "promo_already_used" with status 409; a
    // status not listed goes on to ensureOk.
    failOn(reply, 400, "promo_invalid");
    failOn(reply, 404, "promo_not_found");
    failOn(reply, 409, "promo_already_used");
    failOn(reply, 410, "promo_unavailable");
    ensureOk(reply);
    co_return PromoRedemption::fromJson(jsonObject(reply));
}

QCoro::Task<Json> AccountService::getPolicy(QString accessToken)
{
    auto self = shared_from_this();
    const BufferedReply reply = co_await self->request(Call::get(QStringLiteral("/v1/me/policy"), accessToken));
    ensureOk(reply);
    // The policy is returned as the raw JSON object and not as a typed record, so the caller reads
    // its fields itself.
    co_return jsonObject(reply);
}

QCoro::Task<void> AccountService::updatePolicy(QString accessToken, bool disabled, Json overlay, QString overrideProfile)
{
    auto self = shared_from_this();
    Json body = Json::object();
    // All three fields are sent on each call, with no way to leave one out, so a caller that wants
    // to change one must pass the other two as well.
    body["override_profile"] = overrideProfile.toStdString();
    body["disabled"] = disabled;
    // The overlay is this coroutine's own copy and is not used again, so it can be moved into the
    // body.
    body["overlay"] = std::move(overlay);
    const BufferedReply reply =
        co_await self->request(Call::make("PUT", QStringLiteral("/v1/me/policy"), accessToken, std::move(body)));
    ensureOk(reply);
}

QCoro::Task<QList<LocationCountry>> AccountService::getLocations()
{
    auto self = shared_from_this();
    // The catalogue is public: this call passes no access token, unlike the /v1/me endpoints.
    Call call = Call::get(QStringLiteral("/v1/locations"));
    call.contentType = false;
    const BufferedReply reply = co_await self->request(std::move(call));
    // The status is checked before the worker is started, so only a reply that passed is handed
    // over for parsing.
    ensureOk(reply);
    // With a large fleet the catalogue runs to megabytes: it is read on a
    // worker, not on the UI thread (it arrives while the window starts).
    QFuture<QList<LocationCountry>> reading =
        runOnWorker([reply] { return recordList<LocationCountry>(jsonObject(reply), "countries"); });
    // The lambda captured its own copy of the reply and does not use the service, so the worker
    // shares no state with this coroutine. Waiting with co_await leaves the calling thread free in
    // the meantime.
    co_return co_await reading;
}

} // namespace tarvex
