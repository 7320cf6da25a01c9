#pragma once
// What the configuration cache and the event stream need of the account
// state object: its backend client, its session, its token rules and its
// change notification. AccountProvider implements it.

#include "account/ConfigRequest.h"
#include "routing/LocationSelection.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvex {

class AccountService;

class AccountConfigHost {
public:
    virtual ~AccountConfigHost() = default;

    // The backend client; none while no server URL is in use.
    virtual std::shared_ptr<AccountService> configService() const = 0;
    virtual bool hasSession() const = 0;
    // The current session's access token, as it is (no refresh).
    virtual std::optional<QString> currentAccessToken() const = 0;
    // Whether the session's access token expires within `margin`.
    virtual bool sessionExpiresWithin(std::chrono::milliseconds margin) const = 0;
    // Refreshes the session's tokens; throws when that fails.
    virtual QCoro::Task<void> refreshSessionTokens() = 0;
    // Runs `call` with a valid access token (early refresh, one retry after 401).
    virtual QCoro::Task<ClientConfigBlob>
    withConfigAccess(std::function<QCoro::Task<ClientConfigBlob>(QString accessToken)> call) = 0;
    virtual LocationSelection currentLocationSelection() const = 0;
    // The token-rejection rule of background reloads: true means sign out.
    virtual bool rejectionShouldSignOut() = 0;
    // The local sign-out, then a notification.
    virtual void signOutAfterRejection() = 0;
    // Notifies the account's listeners.
    virtual void notifyConfigChanged() = 0;
};

} // namespace tarvex
