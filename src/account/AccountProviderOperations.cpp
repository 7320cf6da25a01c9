// The account operations of the screens and the policy preference. Each runs
// its AccountService call through withAccessToken. Without a session a call
// answers its empty value; a failed request always reaches the caller, so a
// screen never shows a failure as "no devices" or "Free plan".
//
// The calls are built in named locals before they are awaited: GCC 12
// destroys a lambda temporary of a co_await expression twice.

#include "account/AccountProvider.h"

#include "account/Log.h"
#include "engine/TarvexBridge.h"

namespace tarvex {

namespace {

using Service = std::shared_ptr<AccountService>;

// For createWebHandoff() and redeemPromo(), which throw without a session instead of answering an
// empty value. This is an ApiException, while notLoggedIn() gives an AuthException with the same
// status 401, so a handler written for one must not be assumed to catch the other.
ApiException notAuthenticated()
{
    return ApiException(QStringLiteral("not_authenticated"), 401);
}

} // namespace

QCoro::Task<std::optional<SubscriptionInfo>> AccountProvider::getSubscription()
{
    // The service's own result is an optional too, so the caller gets the same nullopt for "no
    // session" and for a reply that holds no subscription.
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    // The lambda holds its own reference to the client, which stays alive for the call even if
    // service_ is replaced during a wait. The token is a parameter, not a capture, because
    // withAccessToken() supplies it when it runs the call.
    std::function<QCoro::Task<std::optional<SubscriptionInfo>>(QString)> accessCall1 = [svc](QString token) { return svc->getSubscription(token); };
    // accessCall1 is moved from here on and must not be used again. The task stays in this
    // coroutine's frame until its await has ended.
    QCoro::Task<std::optional<SubscriptionInfo>> accessTask1 = withAccessToken<std::optional<SubscriptionInfo>>(std::move(accessCall1));
    co_return co_await accessTask1;
}

QCoro::Task<QList<TunnelDevice>> AccountProvider::listDevices()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    std::function<QCoro::Task<QList<TunnelDevice>>(QString)> accessCall2 = [svc](QString token) { return svc->listDevices(token); };
    QCoro::Task<QList<TunnelDevice>> accessTask2 = withAccessToken<QList<TunnelDevice>>(std::move(accessCall2));
    co_return co_await accessTask2;
}

QCoro::Task<bool> AccountProvider::deleteDevice(QString id)
{
    // False means that nothing was sent, for want of a session or a client. A request that fails
    // throws instead, so a caller needs both a check of the result and a handler.
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    // The id is captured by value, so the call still has it when it runs after a wait for a fresh
    // token.
    std::function<QCoro::Task<void>(QString)> accessCall3 = [svc, id](QString token) { return svc->deleteDevice(token, id); };
    QCoro::Task<void> accessTask3 = withAccessToken<void>(std::move(accessCall3));
    // The task carries no value: the true below is reached only when this await did not throw.
    co_await accessTask3;
    co_return true;
}

QCoro::Task<QList<DeviceSession>> AccountProvider::listSessions()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    std::function<QCoro::Task<QList<DeviceSession>>(QString)> accessCall4 = [svc](QString token) { return svc->listSessions(token); };
    QCoro::Task<QList<DeviceSession>> accessTask4 = withAccessToken<QList<DeviceSession>>(std::move(accessCall4));
    co_return co_await accessTask4;
}

QCoro::Task<bool> AccountProvider::revokeSession(QString id)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    std::function<QCoro::Task<void>(QString)> accessCall5 = [svc, id](QString token) { return svc->revokeSession(token, id); };
    QCoro::Task<void> accessTask5 = withAccessToken<void>(std::move(accessCall5));
    // session_ stays as it is, even if the id was that of this client's own session.
    // sessionRefused() is the way to ask whether the backend still accepts it.
    co_await accessTask5;
    co_return true;
}

QCoro::Task<void> AccountProvider::attachEmail(QString email, QString password)
{
    // Throws without a session or a client, where the list operations answer an empty value. As
    // this is a coroutine, the exception reaches the caller when the task is awaited, not at the
    // call itself.
    requireSignedIn();
    // Taken before the first wait, while the account still exists. After a wait `this` may dangle,
    // and the guard is what tells.
    Guard self(this);
    Service svc = service_;
    std::function<QCoro::Task<void>(QString)> accessCall6 = [svc, email, password](QString token) { return svc->attachEmail(token, email, password); };
    QCoro::Task<void> accessTask6 = withAccessToken<void>(std::move(accessCall6));
    co_await accessTask6;
    // Reached only when the backend took the change: a failed attach throws above and skips the
    // reload. The reload goes through the guard, as the account may have been destroyed during the
    // request.
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<void> AccountProvider::detachEmail()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    std::function<QCoro::Task<void>(QString)> accessCall7 = [svc](QString token) { return svc->detachEmail(token); };
    QCoro::Task<void> accessTask7 = withAccessToken<void>(std::move(accessCall7));
    co_await accessTask7;
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<QString> AccountProvider::attachPassphrase()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    std::function<QCoro::Task<QString>(QString)> accessCall8 = [svc](QString token) { return svc->attachPassphrase(token); };
    QCoro::Task<QString> accessTask8 = withAccessToken<QString>(std::move(accessCall8));
    // Kept in a local across the reload below, since this reply is the only source of the
    // passphrase here. It is returned even when the account has gone meanwhile and the reload is
    // skipped.
    const QString passphrase = co_await accessTask8;
    if (self)
        co_await self->refreshMe();
    co_return passphrase;
}

QCoro::Task<void> AccountProvider::detachPassphrase()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    std::function<QCoro::Task<void>(QString)> accessCall9 = [svc](QString token) { return svc->detachPassphrase(token); };
    QCoro::Task<void> accessTask9 = withAccessToken<void>(std::move(accessCall9));
    co_await accessTask9;
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<std::optional<ReferralsInfo>> AccountProvider::getReferrals()
{
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    // The service gives a plain ReferralsInfo, which is wrapped in the optional on return. Unlike
    // in getSubscription(), nullopt therefore has one meaning: no session or no client.
    std::function<QCoro::Task<ReferralsInfo>(QString)> accessCall10 = [svc](QString token) { return svc->getReferrals(token); };
    QCoro::Task<ReferralsInfo> accessTask10 = withAccessToken<ReferralsInfo>(std::move(accessCall10));
    co_return co_await accessTask10;
}

QCoro::Task<UsageReport> AccountProvider::getUsage(QString period)
{
    // The empty report is made for the period asked for, so the caller has a report object to show
    // with or without a session.
    if (!service_ || !session_)
        co_return UsageReport::empty(period);
    Service svc = service_;
    std::function<QCoro::Task<UsageReport>(QString)> accessCall11 = [svc, period](QString token) { return svc->getUsage(token, period); };
    QCoro::Task<UsageReport> accessTask11 = withAccessToken<UsageReport>(std::move(accessCall11));
    co_return co_await accessTask11;
}

QCoro::Task<QList<UsageByNode>> AccountProvider::getUsageByNode(QString period)
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    std::function<QCoro::Task<QList<UsageByNode>>(QString)> accessCall12 = [svc, period](QString token) { return svc->getUsageByNode(token, period); };
    QCoro::Task<QList<UsageByNode>> accessTask12 = withAccessToken<QList<UsageByNode>>(std::move(accessCall12));
    co_return co_await accessTask12;
}

QCoro::Task<QList<PaymentRecord>> AccountProvider::listPayments()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    std::function<QCoro::Task<QList<PaymentRecord>>(QString)> accessCall13 = [svc](QString token) { return svc->listPayments(token); };
    QCoro::Task<QList<PaymentRecord>> accessTask13 = withAccessToken<QList<PaymentRecord>>(std::move(accessCall13));
    co_return co_await accessTask13;
}

QCoro::Task<WebHandoff> AccountProvider::createWebHandoff(QString returnPath)
{
    // Thrown before any request is made, so a caller cannot take an empty WebHandoff for a usable
    // one.
    if (!service_ || !session_)
        throw notAuthenticated();
    Service svc = service_;
    std::function<QCoro::Task<WebHandoff>(QString)> accessCall14 = [svc, returnPath](QString token) { return svc->createWebHandoff(token, returnPath); };
    QCoro::Task<WebHandoff> accessTask14 = withAccessToken<WebHandoff>(std::move(accessCall14));
    co_return co_await accessTask14;
}

QCoro::Task<PromoRedemption> AccountProvider::redeemPromo(QString code)
{
    if (!service_ || !session_)
        throw notAuthenticated();
    Service svc = service_;
    std::function<QCoro::Task<PromoRedemption>(QString)> accessCall15 = [svc, code](QString token) { return svc->redeemPromo(token, code); };
    QCoro::Task<PromoRedemption> accessTask15 = withAccessToken<PromoRedemption>(std::move(accessCall15));
    co_return co_await accessTask15;
}

QCoro::Task<bool> AccountProvider::approveQrLogin(QString deviceLabel, QString nonce)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    // deviceLabel goes before nonce. All three arguments are QString, so the compiler would not
    // notice a swap.
    std::function<QCoro::Task<void>(QString)> accessCall16 = [svc, deviceLabel, nonce](QString token) { return svc->qrApprove(token, deviceLabel, nonce); };
    QCoro::Task<void> accessTask16 = withAccessToken<void>(std::move(accessCall16));
    co_await accessTask16;
    co_return true;
}

QCoro::Task<std::optional<Json>> AccountProvider::fetchPolicyPref()
{
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    std::function<QCoro::Task<Json>(QString)> accessCall17 = [svc](QString token) { return svc->getPolicy(token); };
    QCoro::Task<Json> accessTask17 = withAccessToken<Json>(std::move(accessCall17));
    co_return co_await accessTask17;
}

// Replaces the overlay of the stored policy. updatePolicy() takes the disabled flag, the overlay
// and the override profile together, so the current policy is read first and its other two values
// are sent back with the new overlay.
QCoro::Task<void> AccountProvider::savePolicyOverlay(Json overlay)
{
    requireSignedIn();
    Service svc = service_;
    std::function<QCoro::Task<Json>(QString)> accessCall18 = [svc](QString token) { return svc->getPolicy(token); };
    QCoro::Task<Json> accessTask18 = withAccessToken<Json>(std::move(accessCall18));
    const Json policy = co_await accessTask18;
    // find() gives end() for a missing key, so each iterator is compared with end() before it is
    // dereferenced. Both point into policy, which must outlive them.
    const auto profile = policy.find("override_profile");
    const auto disabledIt = policy.find("disabled");
    const QString overrideProfile = profile != policy.end() && profile->is_string()
        ? QString::fromStdString(profile->get<std::string>())
        : QString();
    // A missing or wrongly typed value gives a default instead of an exception. With disabled true
    // and override_profile null, the result is true and an empty QString; with disabled given as
    // the string "true", it is false.
    const bool disabled = disabledIt != policy.end() && disabledIt->is_boolean() && disabledIt->get<bool>();
    // The overlay is copied in, not moved, because it is written out once more for the engine
    // after the update.
    std::function<QCoro::Task<void>(QString)> accessCall19 = [svc, disabled, overlay, overrideProfile](QString token) {
        return svc->updatePolicy(token, disabled, overlay, overrideProfile);
    };
    QCoro::Task<void> accessTask19 = withAccessToken<void>(std::move(accessCall19));
    // The engine gets the overlay only after the backend has accepted it. If the update throws,
    // the engine call is skipped.
    co_await accessTask19;
    // The engine answers nothing worth examining here.
    TarvexBridge::setUserPolicyOverlay(disabled, json::writeQ(overlay));
}

} // namespace tarvex
