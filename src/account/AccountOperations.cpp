// The account operations of the screens and the policy preference, one row
// each: what it answers without a session, and the endpoint it runs with a
// valid access token (runEndpoint). A failed request always reaches the
// caller, so a screen never shows a failure as "no devices" or "Free plan".

#include "account/AccountOperations.h"

#include "account/AccountSession.h"

#include "engine/TarvexBridge.h"

namespace tarvex {

namespace {

using Service = std::shared_ptr<AccountService>;

// The refusal for operations whose empty answer could be mistaken for a real one. It is made here
// with status 401, without asking the backend.
ApiException notAuthenticated()
{
    return ApiException(QStringLiteral("not_authenticated"), 401);
}

// An endpoint without a value, as "it succeeded".
QCoro::Task<bool> succeeded(QCoro::Task<void> call)
{
    co_await call;
    co_return true;
}

// An endpoint's value as an optional one.
template<typename T>
QCoro::Task<std::optional<T>> optionalOf(QCoro::Task<T> call)
{
    co_return co_await call;
}

// Makes a signed-out answer that returns a fixed value: a default T such as an empty list or none,
// or the one passed in, such as false.
template<typename T>
std::function<T()> empty(T value = T())
{
    return [value] { return value; };
}

// Makes a signed-out answer that throws. It takes a function rather than a ready exception, so the
// error is worked out only when the refusal happens.
template<typename T>
std::function<T()> refuseWith(std::function<std::exception_ptr()> failure)
{
    return [failure]() -> T { std::rethrow_exception(failure()); };
}

} // namespace

// Without a service or a session, signedOut supplies the result or throws, and no request is sent.
// Otherwise the endpoint runs with a token, and whatever it throws passes through to the awaiting
// caller.
template<typename T>
QCoro::Task<T> AccountOperations::runEndpoint(std::function<T()> signedOut, Endpoint<T> endpoint)
{
    if (!accountSession_.hasService() || !accountSession_.hasSession())
        co_return signedOut();
    // The session's own client: its requests stop when the session ends.
    Service svc = accountSession_.sessionService();
    // Holds the client by shared pointer, so it lives as long as the call does. The captures are
    // copied out, not moved, so the call can be run again with another token.
    std::function<QCoro::Task<T>(QString)> call = [svc, endpoint](QString token) { return endpoint(svc, token); };
    QCoro::Task<T> running = accountSession_.withAccessToken<T>(std::move(call));
    // A void task has no value to return, so the two forms are chosen at compile time.
    if constexpr (std::is_void_v<T>)
        co_await running;
    else
        co_return co_await running;
}

// Runs an endpoint that changes how the user signs in, then waits for refreshMe() before the
// caller resumes. A failed endpoint throws past the refresh, so refreshMe() runs only after a
// change that succeeded.
template<typename T>
QCoro::Task<T> AccountOperations::changeSignInMethods(Endpoint<T> endpoint)
{
    // Taken before the first suspension. The account may be destroyed while the request runs, and
    // after that no member may be touched, refreshMe() included; only this local can tell.
    const std::weak_ptr<const bool> alive = accountSession_.alive();
    // The captured this is used only at the start of runEndpoint, before anything suspends.
    std::function<T()> signedOut = refuseWith<T>([this] { return signedOutFailure(); });
    QCoro::Task<T> running = runEndpoint<T>(std::move(signedOut), std::move(endpoint));
    if constexpr (std::is_void_v<T>) {
        co_await running;
        if (!alive.expired())
            co_await refreshMe();
    } else {
        // Kept in a local while refreshMe() runs. If the account is gone by now, the refresh is
        // skipped but the caller still gets the value.
        T result = co_await running;
        if (!alive.expired())
            co_await refreshMe();
        co_return result;
    }
}

std::weak_ptr<const bool> AccountOperations::alive() const
{
    return accountSession_.alive();
}

// Runs the session's own signed-in check and catches what it throws, so that a refused change
// carries the same error as that check.
std::exception_ptr AccountOperations::signedOutFailure() const
{
    try {
        accountSession_.requireSignedIn();
    } catch (...) {
        return std::current_exception();
    }
    // Reached when the check does not throw. The result is rethrown by refuseWith, which needs a
    // pointer that is not null.
    return std::make_exception_ptr(AccountSession::notLoggedIn());
}

QCoro::Task<std::optional<SubscriptionInfo>> AccountOperations::getSubscription()
{
    return runEndpoint<std::optional<SubscriptionInfo>>(
        empty<std::optional<SubscriptionInfo>>(), [](Service s, QString t) { return s->getSubscription(t); });
}

QCoro::Task<QList<TunnelDevice>> AccountOperations::listDevices()
{
    return runEndpoint<QList<TunnelDevice>>(empty<QList<TunnelDevice>>(),
                                            [](Service s, QString t) { return s->listDevices(t); });
}

QCoro::Task<bool> AccountOperations::deleteDevice(QString id)
{
    // The endpoint has no value, so true means it completed. A failed request throws, which leaves
    // false to mean signed out.
    return runEndpoint<bool>(empty(false), [id](Service s, QString t) { return succeeded(s->deleteDevice(t, id)); });
}

QCoro::Task<QList<DeviceSession>> AccountOperations::listSessions()
{
    return runEndpoint<QList<DeviceSession>>(empty<QList<DeviceSession>>(),
                                             [](Service s, QString t) { return s->listSessions(t); });
}

QCoro::Task<bool> AccountOperations::revokeSession(QString id)
{
    return runEndpoint<bool>(empty(false), [id](Service s, QString t) { return succeeded(s->revokeSession(t, id)); });
}

QCoro::Task<void> AccountOperations::attachEmail(QString email, QString password)
{
    return changeSignInMethods<void>(
        [email, password](Service s, QString t) { return s->attachEmail(t, email, password); });
}

QCoro::Task<void> AccountOperations::detachEmail()
{
    return changeSignInMethods<void>([](Service s, QString t) { return s->detachEmail(t); });
}

QCoro::Task<QString> AccountOperations::attachPassphrase()
{
    return changeSignInMethods<QString>([](Service s, QString t) { return s->attachPassphrase(t); });
}

QCoro::Task<void> AccountOperations::detachPassphrase()
{
    return changeSignInMethods<void>([](Service s, QString t) { return s->detachPassphrase(t); });
}

QCoro::Task<std::optional<ReferralsInfo>> AccountOperations::getReferrals()
{
    // The endpoint answers with a plain value, which optionalOf wraps, so none can only mean
    // signed out.
    return runEndpoint<std::optional<ReferralsInfo>>(empty<std::optional<ReferralsInfo>>(),
                                                     [](Service s, QString t) { return optionalOf(s->getReferrals(t)); });
}

QCoro::Task<UsageReport> AccountOperations::getUsage(QString period)
{
    // The signed-out report is built from the requested period instead of being a default one.
    return runEndpoint<UsageReport>(empty(UsageReport::empty(period)),
                                    [period](Service s, QString t) { return s->getUsage(t, period); });
}

QCoro::Task<QList<UsageByNode>> AccountOperations::getUsageByNode(QString period)
{
    return runEndpoint<QList<UsageByNode>>(empty<QList<UsageByNode>>(),
                                           [period](Service s, QString t) { return s->getUsageByNode(t, period); });
}

QCoro::Task<QList<PaymentRecord>> AccountOperations::listPayments()
{
    return runEndpoint<QList<PaymentRecord>>(empty<QList<PaymentRecord>>(),
                                             [](Service s, QString t) { return s->listPayments(t); });
}

QCoro::Task<WebHandoff> AccountOperations::createWebHandoff(QString returnPath)
{
    // Throws when signed out, because a default handoff would look to the caller like one it could
    // use.
    return runEndpoint<WebHandoff>(refuseWith<WebHandoff>([] { return std::make_exception_ptr(notAuthenticated()); }),
                                   [returnPath](Service s, QString t) { return s->createWebHandoff(t, returnPath); });
}

QCoro::Task<PromoRedemption> AccountOperations::redeemPromo(QString code)
{
    return runEndpoint<PromoRedemption>(
        refuseWith<PromoRedemption>([] { return std::make_exception_ptr(notAuthenticated()); }),
        [code](Service s, QString t) { return s->redeemPromo(t, code); });
}

QCoro::Task<bool> AccountOperations::approveQrLogin(QString deviceLabel, QString nonce)
{
    return runEndpoint<bool>(empty(false), [deviceLabel, nonce](Service s, QString t) {
        return succeeded(s->qrApprove(t, deviceLabel, nonce));
    });
}

QCoro::Task<std::optional<Json>> AccountOperations::fetchPolicyPref()
{
    return runEndpoint<std::optional<Json>>(empty<std::optional<Json>>(),
                                            [](Service s, QString t) { return optionalOf(s->getPolicy(t)); });
}

// Updating sends the disabled flag, the overlay and the override profile together, so the policy
// is read first and the two values the caller does not change are sent back with the new overlay.
QCoro::Task<void> AccountOperations::savePolicyOverlay(Json overlay)
{
    accountSession_.requireSignedIn();
    // Both steps belong to the session this began under: the overlay read
    // under one account is never written under the next.
    const std::weak_ptr<SessionScope> scope = accountSession_.scope();
    Service svc = accountSession_.sessionService();
    std::function<QCoro::Task<Json>(QString)> reading = [svc](QString token) { return svc->getPolicy(token); };
    const std::weak_ptr<const bool> alive = accountSession_.alive();
    QCoro::Task<Json> readingTask = SessionScope::withAccessToken<Json>(scope, std::move(reading));
    const Json policy = co_await readingTask;
    if (alive.expired())
        throw AccountSession::notLoggedIn();
    // A field that is missing or of another type falls back to an empty profile or to false: a
    // disabled field holding the text "yes" is written back as false.
    const auto profile = policy.find("override_profile");
    const auto disabledIt = policy.find("disabled");
    const QString overrideProfile = profile != policy.end() && profile->is_string()
        ? QString::fromStdString(profile->get<std::string>())
        : QString();
    const bool disabled = disabledIt != policy.end() && disabledIt->is_boolean() && disabledIt->get<bool>();
    std::function<QCoro::Task<void>(QString)> writing = [svc, disabled, overlay, overrideProfile](QString token) {
        return svc->updatePolicy(token, disabled, overlay, overrideProfile);
    };
    QCoro::Task<void> writingTask = SessionScope::withAccessToken<void>(scope, std::move(writing));
    co_await writingTask;
    // The order matters: isCurrent() goes through a member, which may be gone once alive has
    // expired. When the session changed during the write, the overlay stays out of the engine,
    // since it belongs to the earlier session.
    if (alive.expired() || !accountSession_.isCurrent(scope))
        throw AccountSession::notLoggedIn();
    // The engine answers nothing worth examining here.
    TarvexBridge::setUserPolicyOverlay(disabled, json::writeQ(overlay));
}

} // namespace tarvex
