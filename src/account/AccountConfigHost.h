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
class SessionScope;

class AccountConfigHost {
public:
    virtual ~AccountConfigHost() = default;

    // The backend client of the installed session (its requests stop at the
    // session's end); none while signed out or no server URL is in use.
    virtual std::shared_ptr<AccountService> configService() const = 0;
    virtual bool hasSession() const = 0;
    // The installed session, for work begun for it to hold and ask.
    virtual std::weak_ptr<SessionScope> sessionScope() const = 0;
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
