// The sign-in endpoints under /v1/auth/. Each tests its special statuses in
// the order of its table, then ensureOk, then parses the reply.

#include "backend/AccountService.h"

#include "backend/BackendErrors.h"

namespace tarvex {

namespace {

// Builds a flat JSON object of strings. A null or empty QString becomes "", so the key is still
// sent, and a key given twice keeps its last value.
Json object(std::initializer_list<std::pair<const char*, QString>> fields)
{
    Json out = Json::object();
    for (const auto& [key, value] : fields)
        out[key] = value.toStdString();
    return out;
}

} // namespace

// Shared path of the email, Google and passphrase endpoints. It returns the reply whatever its
// status, because the meaning of a 401, 403 or 409 differs per endpoint and is decided by the
// caller. The QR calls, refresh and logout go to request directly and carry no device fields.
QCoro::Task<BufferedReply> AccountService::signInRequest(QString path, Json body, DeviceIdentity device)
{
    // Keeps the service alive while the coroutine is suspended, since the caller may release its
    // last pointer meanwhile. The service must already be owned by a shared_ptr, otherwise
    // shared_from_this throws. The same line opens the other coroutines here for the same reason.
    auto self = shared_from_this();
    // The device fields are written after the endpoint's own, so on an equal key the device value
    // would win.
    device.appendTo(body);
    co_return co_await self->request(Call::post(path, std::move(body)));
}

QCoro::Task<Session> AccountService::refresh(QString refreshToken)
{
    auto self = shared_from_this();
    Json body = object({{"refresh_token", refreshToken}});
    const BufferedReply reply = co_await self->request(Call::post(QStringLiteral("/v1/auth/refresh"), std::move(body)));
    // Must come before ensureOk, which fails on a non-2xx status and would hide that the token
    // itself was refused. Callers can tell "refresh_rejected" from a passing server error by the
    // code.
    if (reply.status == 401)
        throw AuthException(QStringLiteral("refresh_rejected"), 401);
    ensureOk(reply);
    // The clock is read after the reply has arrived, so the lifetime counts from receipt and not
    // from sending.
    co_return Session::fromJson(jsonObject(reply), self->nowMs());
}

// The QString parameters stand side by side in an order unlike that of the body, so swapped
// arguments still compile. Check each call site against this signature when changing it.
QCoro::Task<Session> AccountService::login(DeviceIdentity device, QString email, QString language, QString password,
                                           QString deviceLabel)
{
    auto self = shared_from_this();
    Json body = object({{"email", email}, {"password", password}, {"device_label", deviceLabel}, {"language", language}});
    const BufferedReply reply = co_await self->signInRequest(QStringLiteral("/v1/auth/login"), std::move(body), device);
    if (reply.status == 401)
        throw AuthException(QStringLiteral("invalid_credentials"), 401);
    // The credentials were accepted as far as the client can tell, but the device was refused. It
    // has its own code so that it is not shown as a wrong password.
    if (reply.status == 403)
        throw AuthException(QStringLiteral("device_limit_reached"), 403);
    ensureOk(reply);
    co_return Session::fromJson(jsonObject(reply), self->nowMs());
}

QCoro::Task<Session> AccountService::registerAccount(DeviceIdentity device, QString email, QString language,
                                                     QString password, QString deviceLabel)
{
    auto self = shared_from_this();
    Json body = object({{"email", email}, {"password", password}, {"device_label", deviceLabel}, {"language", language},
                        {"referral_code", QString()}});
    const BufferedReply reply = co_await self->signInRequest(QStringLiteral("/v1/auth/register"), std::move(body), device);
    // This status is special to registration: the address already has an account.
    if (reply.status == 409)
        throw AuthException(QStringLiteral("email_taken"), 409);
    // One status covers two causes, told apart by the reply text in any letter case: "Password too
    // short" gives weak_password, "bad email" gives invalid_input. A change of the server's
    // wording can therefore change the code.
    if (reply.status == 400)
        throw AuthException(reply.text.toLower().contains(QLatin1String("password")) ? QStringLiteral("weak_password")
                                                                                     : QStringLiteral("invalid_input"),
                            400);
    if (reply.status == 403)
        throw AuthException(QStringLiteral("device_limit_reached"), 403);
    ensureOk(reply);
    co_return Session::fromJson(jsonObject(reply), self->nowMs());
}

QCoro::Task<Session> AccountService::oauthGoogle(DeviceIdentity device, QString idToken, QString language,
                                                 QString deviceLabel)
{
    auto self = shared_from_this();
    Json body = object({{"id_token", idToken}, {"device_label", deviceLabel}, {"language", language}, {"referral_code", QString()}});
    const BufferedReply reply = co_await self->signInRequest(QStringLiteral("/v1/auth/oauth/google"), std::move(body), device);
    if (reply.status == 401)
        throw AuthException(QStringLiteral("invalid_credentials"), 401);
    if (reply.status == 403)
        throw AuthException(QStringLiteral("device_limit_reached"), 403);
    // Reported apart from other server errors, so a caller can say that this way of signing in is
    // unavailable while others may still work.
    if (reply.status == 503)
        throw AuthException(QStringLiteral("google_signin_unavailable"), 503);
    ensureOk(reply);
    co_return Session::fromJson(jsonObject(reply), self->nowMs());
}

// Unlike the other sign-ins, the result holds an account number and a passphrase beside the
// session. They are taken from the reply, so the caller must pass them on to the user from this
// result.
QCoro::Task<PassphraseSignupResult> AccountService::passphraseSignup(DeviceIdentity device, QString language,
                                                                     QString deviceLabel)
{
    auto self = shared_from_this();
    Json body = object({{"passphrase", QString()}, {"device_label", deviceLabel}, {"language", language}, {"referral_code", QString()}});
    const BufferedReply reply = co_await self->signInRequest(QStringLiteral("/v1/auth/passphrase/signup"), std::move(body), device);
    if (reply.status == 403)
        throw AuthException(QStringLiteral("device_limit_reached"), 403);
    ensureOk(reply);
    co_return PassphraseSignupResult::fromJson(jsonObject(reply), self->nowMs());
}

// Here the account number precedes the device, unlike in login and registerAccount.
QCoro::Task<Session> AccountService::passphraseLogin(QString accountNumber, DeviceIdentity device, QString language,
                                                     QString passphrase, QString deviceLabel)
{
    auto self = shared_from_this();
    Json body = object({{"account_number", accountNumber}, {"passphrase", passphrase}, {"device_label", deviceLabel},
                        {"language", language}});
    const BufferedReply reply = co_await self->signInRequest(QStringLiteral("/v1/auth/passphrase/login"), std::move(body), device);
    if (reply.status == 401)
        throw AuthException(QStringLiteral("invalid_credentials"), 401);
    if (reply.status == 403)
        throw AuthException(QStringLiteral("device_limit_reached"), 403);
    ensureOk(reply);
    co_return Session::fromJson(jsonObject(reply), self->nowMs());
}

QCoro::Task<void> AccountService::logout(QString refreshToken)
{
    auto self = shared_from_this();
    // The catch covers building the body as well as sending it, and the reply's status is not
    // looked at. An awaiting caller cannot learn whether the server revoked the token.
    try {
        Json body = object({{"refresh_token", refreshToken}});
        co_await self->request(Call::post(QStringLiteral("/v1/auth/logout"), std::move(body)));
    } catch (...) {
        // Signing out never fails; the local sign-out already happened.
    }
}

// Starts a login that another, signed-in device confirms: the nonce returned here is polled with
// qrPoll and confirmed through qrApprove. Failures are ApiException, not AuthException, as no
// credentials are involved yet.
QCoro::Task<QrLoginStart> AccountService::qrStart()
{
    auto self = shared_from_this();
    Json body = object({{"device_label", kDeviceLabel}});
    const BufferedReply reply = co_await self->request(Call::post(QStringLiteral("/v1/auth/qr/start"), std::move(body)));
    if (reply.status == 429)
        throw ApiException(QStringLiteral("qr_start_rate_limited"), 429);
    if (reply.status == 404)
        throw ApiException(QStringLiteral("qr_not_supported"), 404);
    ensureOk(reply);
    co_return QrLoginStart::fromJson(jsonObject(reply));
}

QCoro::Task<QrLoginPoll> AccountService::qrPoll(QString nonce)
{
    auto self = shared_from_this();
    // The nonce is encoded because a raw "&", "+" or "#" in it would change the query.
    const BufferedReply reply = co_await self->request(
        Call::get(QStringLiteral("/v1/auth/qr/poll?nonce=") + encodeQueryValue(nonce)));
    // These four statuses are ordinary outcomes of polling, so they are returned and not thrown.
    // An exception from here means that the poll itself failed.
    switch (reply.status) {
    // Approval needs a complete session in the body; if a token is missing, parsing throws and no
    // approval is reported.
    case 200:
        co_return QrLoginPoll::approved(Session::fromJson(jsonObject(reply), self->nowMs()));
    case 202:
        co_return QrLoginPoll::pending();
    case 401:
        co_return QrLoginPoll::rejected();
    case 410:
        co_return QrLoginPoll::expired();
    // For example, 204 passes ensureOk and ends as pending, while 500 throws there.
    default:
        break;
    }
    // Another 2xx counts as pending; anything else fails.
    ensureOk(reply);
    co_return QrLoginPoll::pending();
}

// Runs on the device that is already signed in, hence the access token. A used nonce (409) and an
// expired one (410) stay distinct. A 401 has no case of its own and fails in ensureOk.
QCoro::Task<void> AccountService::qrApprove(QString accessToken, QString deviceLabel, QString nonce)
{
    auto self = shared_from_this();
    Json body = object({{"nonce", nonce}, {"device_label", deviceLabel}});
    const BufferedReply reply = co_await self->request(Call::post(QStringLiteral("/v1/auth/qr/approve"), std::move(body), accessToken));
    if (reply.status == 409)
        throw ApiException(QStringLiteral("qr_nonce_used"), 409);
    if (reply.status == 410)
        throw ApiException(QStringLiteral("qr_nonce_expired"), 410);
    if (reply.status == 429)
        throw ApiException(QStringLiteral("qr_approve_rate_limited"), 429);
    ensureOk(reply);
}

// No status has a special meaning here, so every refusal surfaces through ensureOk.
QCoro::Task<WebHandoff> AccountService::createWebHandoff(QString accessToken, QString returnPath)
{
    auto self = shared_from_this();
    Json body = object({{"return_to", returnPath}});
    const BufferedReply reply = co_await self->request(Call::post(QStringLiteral("/v1/auth/web-handoff"), std::move(body), accessToken));
    ensureOk(reply);
    co_return WebHandoff::fromJson(jsonObject(reply));
}

} // namespace tarvex
