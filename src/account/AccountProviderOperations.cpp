// The account operations of the screens and the policy preference. Each runs
// its AccountService call through withAccessToken.

#include "account/AccountProvider.h"

#include "account/Log.h"
#include "engine/TarvexBridge.h"

namespace tarvex {

namespace {

using Service = std::shared_ptr<AccountService>;

ApiException notAuthenticated()
{
    return ApiException(QStringLiteral("not_authenticated"), 401);
}

} // namespace

QCoro::Task<std::optional<SubscriptionInfo>> AccountProvider::getSubscription()
{
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    try {
        co_return co_await withAccessToken<std::optional<SubscriptionInfo>>(
            [svc](QString token) { return svc->getSubscription(token); });
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<TunnelDevice>> AccountProvider::listDevices()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    co_return co_await withAccessToken<QList<TunnelDevice>>([svc](QString token) { return svc->listDevices(token); });
}

QCoro::Task<bool> AccountProvider::deleteDevice(QString id)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    try {
        co_await withAccessToken<void>([svc, id](QString token) { return svc->deleteDevice(token, id); });
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<QList<DeviceSession>> AccountProvider::listSessions()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    try {
        co_return co_await withAccessToken<QList<DeviceSession>>(
            [svc](QString token) { return svc->listSessions(token); });
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<bool> AccountProvider::revokeSession(QString id)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    try {
        co_await withAccessToken<void>([svc, id](QString token) { return svc->revokeSession(token, id); });
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> AccountProvider::attachEmail(QString email, QString password)
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    co_await withAccessToken<void>(
        [svc, email, password](QString token) { return svc->attachEmail(token, email, password); });
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<void> AccountProvider::detachEmail()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    co_await withAccessToken<void>([svc](QString token) { return svc->detachEmail(token); });
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<QString> AccountProvider::attachPassphrase()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    const QString passphrase =
        co_await withAccessToken<QString>([svc](QString token) { return svc->attachPassphrase(token); });
    if (self)
        co_await self->refreshMe();
    co_return passphrase;
}

QCoro::Task<void> AccountProvider::detachPassphrase()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    co_await withAccessToken<void>([svc](QString token) { return svc->detachPassphrase(token); });
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<std::optional<ReferralsInfo>> AccountProvider::getReferrals()
{
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    try {
        co_return co_await withAccessToken<ReferralsInfo>([svc](QString token) { return svc->getReferrals(token); });
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<UsageReport> AccountProvider::getUsage(QString period)
{
    if (!service_ || !session_)
        co_return UsageReport::empty(period);
    Service svc = service_;
    try {
        co_return co_await withAccessToken<UsageReport>(
            [svc, period](QString token) { return svc->getUsage(token, period); });
    } catch (...) {
        co_return UsageReport::empty(period);
    }
}

QCoro::Task<QList<UsageByNode>> AccountProvider::getUsageByNode(QString period)
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    try {
        co_return co_await withAccessToken<QList<UsageByNode>>(
            [svc, period](QString token) { return svc->getUsageByNode(token, period); });
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<QList<PaymentRecord>> AccountProvider::listPayments()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    try {
        co_return co_await withAccessToken<QList<PaymentRecord>>(
            [svc](QString token) { return svc->listPayments(token); });
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<WebHandoff> AccountProvider::createWebHandoff(QString returnPath)
{
    if (!service_ || !session_)
        throw notAuthenticated();
    Service svc = service_;
    co_return co_await withAccessToken<WebHandoff>(
        [svc, returnPath](QString token) { return svc->createWebHandoff(token, returnPath); });
}

QCoro::Task<PromoRedemption> AccountProvider::redeemPromo(QString code)
{
    if (!service_ || !session_)
        throw notAuthenticated();
    Service svc = service_;
    co_return co_await withAccessToken<PromoRedemption>(
        [svc, code](QString token) { return svc->redeemPromo(token, code); });
}

QCoro::Task<bool> AccountProvider::approveQrLogin(QString deviceLabel, QString nonce)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    try {
        co_await withAccessToken<void>(
            [svc, deviceLabel, nonce](QString token) { return svc->qrApprove(token, deviceLabel, nonce); });
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<Json>> AccountProvider::fetchPolicyPref()
{
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    co_return co_await withAccessToken<Json>([svc](QString token) { return svc->getPolicy(token); });
}

QCoro::Task<void> AccountProvider::savePolicyOverlay(Json overlay)
{
    requireSignedIn();
    Service svc = service_;
    const Json policy = co_await withAccessToken<Json>([svc](QString token) { return svc->getPolicy(token); });
    const auto profile = policy.find("override_profile");
    const auto disabledIt = policy.find("disabled");
    const QString overrideProfile = profile != policy.end() && profile->is_string()
        ? QString::fromStdString(profile->get<std::string>())
        : QString();
    const bool disabled = disabledIt != policy.end() && disabledIt->is_boolean() && disabledIt->get<bool>();
    co_await withAccessToken<void>([svc, disabled, overlay, overrideProfile](QString token) {
        return svc->updatePolicy(token, disabled, overlay, overrideProfile);
    });
    // The engine answers nothing worth examining here.
    TarvexBridge::setUserPolicyOverlay(disabled, json::writeQ(overlay));
}

} // namespace tarvex
