// The account operations of the screens and the policy preference. Each runs
// its AccountService call through withAccessToken.
//
// GCC 12 destroys a capturing lambda twice when it is a temporary inside a
// co_await expression, so each task is made in a statement of its own and
// then awaited.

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
        auto pending = withAccessToken<std::optional<SubscriptionInfo>>(
            [svc](QString token) { return svc->getSubscription(token); });
        co_return co_await std::move(pending);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<QList<TunnelDevice>> AccountProvider::listDevices()
{
    if (!service_ || !session_)
        co_return {};
    Service svc = service_;
    auto pending = withAccessToken<QList<TunnelDevice>>([svc](QString token) { return svc->listDevices(token); });
    co_return co_await std::move(pending);
}

QCoro::Task<bool> AccountProvider::deleteDevice(QString id)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    try {
        auto pending = withAccessToken<void>([svc, id](QString token) { return svc->deleteDevice(token, id); });
        co_await std::move(pending);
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
        auto pending = withAccessToken<QList<DeviceSession>>(
            [svc](QString token) { return svc->listSessions(token); });
        co_return co_await std::move(pending);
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
        auto pending = withAccessToken<void>([svc, id](QString token) { return svc->revokeSession(token, id); });
        co_await std::move(pending);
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
    auto pending = withAccessToken<void>(
        [svc, email, password](QString token) { return svc->attachEmail(token, email, password); });
    co_await std::move(pending);
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<void> AccountProvider::detachEmail()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    auto pending = withAccessToken<void>([svc](QString token) { return svc->detachEmail(token); });
    co_await std::move(pending);
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<QString> AccountProvider::attachPassphrase()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    auto pending = withAccessToken<QString>([svc](QString token) { return svc->attachPassphrase(token); });
    const QString passphrase = co_await std::move(pending);
    if (self)
        co_await self->refreshMe();
    co_return passphrase;
}

QCoro::Task<void> AccountProvider::detachPassphrase()
{
    requireSignedIn();
    Guard self(this);
    Service svc = service_;
    auto pending = withAccessToken<void>([svc](QString token) { return svc->detachPassphrase(token); });
    co_await std::move(pending);
    if (self)
        co_await self->refreshMe();
}

QCoro::Task<std::optional<ReferralsInfo>> AccountProvider::getReferrals()
{
    if (!service_ || !session_)
        co_return std::nullopt;
    Service svc = service_;
    try {
        auto pending = withAccessToken<ReferralsInfo>([svc](QString token) { return svc->getReferrals(token); });
        co_return co_await std::move(pending);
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
        auto pending = withAccessToken<UsageReport>(
            [svc, period](QString token) { return svc->getUsage(token, period); });
        co_return co_await std::move(pending);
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
        auto pending = withAccessToken<QList<UsageByNode>>(
            [svc, period](QString token) { return svc->getUsageByNode(token, period); });
        co_return co_await std::move(pending);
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
        auto pending = withAccessToken<QList<PaymentRecord>>(
            [svc](QString token) { return svc->listPayments(token); });
        co_return co_await std::move(pending);
    } catch (...) {
        co_return {};
    }
}

QCoro::Task<WebHandoff> AccountProvider::createWebHandoff(QString returnPath)
{
    if (!service_ || !session_)
        throw notAuthenticated();
    Service svc = service_;
    auto pending = withAccessToken<WebHandoff>(
        [svc, returnPath](QString token) { return svc->createWebHandoff(token, returnPath); });
    co_return co_await std::move(pending);
}

QCoro::Task<PromoRedemption> AccountProvider::redeemPromo(QString code)
{
    if (!service_ || !session_)
        throw notAuthenticated();
    Service svc = service_;
    auto pending = withAccessToken<PromoRedemption>(
        [svc, code](QString token) { return svc->redeemPromo(token, code); });
    co_return co_await std::move(pending);
}

QCoro::Task<bool> AccountProvider::approveQrLogin(QString deviceLabel, QString nonce)
{
    if (!service_ || !session_)
        co_return false;
    Service svc = service_;
    try {
        auto pending = withAccessToken<void>(
            [svc, deviceLabel, nonce](QString token) { return svc->qrApprove(token, deviceLabel, nonce); });
        co_await std::move(pending);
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
    auto pending = withAccessToken<Json>([svc](QString token) { return svc->getPolicy(token); });
    co_return co_await std::move(pending);
}

QCoro::Task<void> AccountProvider::savePolicyOverlay(Json overlay)
{
    requireSignedIn();
    Service svc = service_;
    auto reading = withAccessToken<Json>([svc](QString token) { return svc->getPolicy(token); });
    const Json policy = co_await std::move(reading);
    const auto profile = policy.find("override_profile");
    const auto disabledIt = policy.find("disabled");
    const QString overrideProfile = profile != policy.end() && profile->is_string()
        ? QString::fromStdString(profile->get<std::string>())
        : QString();
    const bool disabled = disabledIt != policy.end() && disabledIt->is_boolean() && disabledIt->get<bool>();
    auto writing = withAccessToken<void>([svc, disabled, overlay, overrideProfile](QString token) {
        return svc->updatePolicy(token, disabled, overlay, overrideProfile);
    });
    co_await std::move(writing);
    // The engine answers nothing worth examining here.
    TarvexBridge::setUserPolicyOverlay(disabled, json::writeQ(overlay));
}

} // namespace tarvex
