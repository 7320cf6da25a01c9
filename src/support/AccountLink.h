#pragma once
// What the support, announcement and update clients use of the account
// (its session part), in one place.

#include "account/AccountSession.h"

#include <QString>

namespace tarvex::accountlink {

// The server URL in use; empty when there is none.
inline QString serverUrl(const AccountSession* account)
{
    return account ? account->serverUrl().value_or(QString()) : QString();
}

inline bool hasSession(const AccountSession* account) { return account && account->session().has_value(); }

// A server URL that is not empty and a session.
inline bool signedIn(const AccountSession* account) { return hasSession(account) && !serverUrl(account).isEmpty(); }

inline QString webOrigin(const AccountSession* account) { return account ? account->webOrigin() : QString(); }

} // namespace tarvex::accountlink
