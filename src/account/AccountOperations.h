#pragma once
// The account operations of the screens (devices, sessions, sign-in
// methods, referrals, usage, payments, web hand-offs, promo codes, QR
// approvals) and the routing policy preference: each one row that says what
// it answers without a session and which endpoint it runs with a valid
// access token. A screen that calls them needs only this part of the
// account (AccountProvider is the whole of it).

#include "backend/AccountRecords.h"
#include "backend/AccountService.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvex {

class AccountSession;

class AccountOperations {
public:
    // Each answers its empty value (none, an empty list, false, the empty
    // report) without a session; every failure of the request propagates
    // (ApiException, AuthException, HttpFailure, FormatFailure), so callers
    // tell "empty" from "failed".
    QCoro::Task<std::optional<SubscriptionInfo>> getSubscription();
    QCoro::Task<QList<TunnelDevice>> listDevices();
    QCoro::Task<bool> deleteDevice(QString id);
    QCoro::Task<QList<DeviceSession>> listSessions();
    QCoro::Task<bool> revokeSession(QString id);
    // Without a service: AccountStateFailure "server_url_missing"; without a
    // session: AuthException "not_logged_in". Failures propagate; success
    // reloads the profile.
    QCoro::Task<void> attachEmail(QString email, QString password);
    QCoro::Task<void> detachEmail();
    QCoro::Task<QString> attachPassphrase();
    QCoro::Task<void> detachPassphrase();
    QCoro::Task<std::optional<ReferralsInfo>> getReferrals();
    QCoro::Task<UsageReport> getUsage(QString period);
    QCoro::Task<QList<UsageByNode>> getUsageByNode(QString period);
    QCoro::Task<QList<PaymentRecord>> listPayments();
    // Without a service or session: ApiException "not_authenticated" (401); failures propagate.
    QCoro::Task<WebHandoff> createWebHandoff(QString returnPath);
    QCoro::Task<PromoRedemption> redeemPromo(QString code);
    QCoro::Task<bool> approveQrLogin(QString deviceLabel, QString nonce);

    // The routing policy: none without a session; failures propagate.
    QCoro::Task<std::optional<Json>> fetchPolicyPref();
    // Reads the policy, writes it back with the new overlay and hands the
    // overlay to the engine. Refused like attachEmail; failures propagate
    // and the engine is not told.
    QCoro::Task<void> savePolicyOverlay(Json overlay);

    // Expires when the account is destroyed (AccountRef).
    std::weak_ptr<const bool> alive() const;

protected:
    // The session whose tokens the operations use; it must outlive them.
    explicit AccountOperations(AccountSession& session) : accountSession_(session) {}
    virtual ~AccountOperations() = default;
    Q_DISABLE_COPY_MOVE(AccountOperations)

    // Reloads the profile (after a change of the sign-in methods).
    virtual QCoro::Task<void> refreshMe() = 0;

private:
    template<typename T>
    using Endpoint = std::function<QCoro::Task<T>(std::shared_ptr<AccountService>, QString accessToken)>;
    // The one helper behind every account operation: without a service or a
    // session it answers `signedOut()` (an empty value, or a throw); else it
    // runs `endpoint` with a valid access token (withAccessToken), and every
    // failure of the request reaches the caller.
    template<typename T>
    QCoro::Task<T> runEndpoint(std::function<T()> signedOut, Endpoint<T> endpoint);
    // A change of the sign-in methods: refused without a service or a
    // session (requireSignedIn), then the profile is reloaded.
    template<typename T>
    QCoro::Task<T> changeSignInMethods(Endpoint<T> endpoint);
    std::exception_ptr signedOutFailure() const;

    AccountSession& accountSession_;
};

} // namespace tarvex
