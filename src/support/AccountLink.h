#pragma once
// What the support, announcement and update clients use of the account
// state object, in one place.

#include "account/AccountProvider.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarvex::accountlink {

// The server URL in use; empty when there is none.
inline QString serverUrl(const AccountProvider* account)
{
    return account ? account->serverUrl().value_or(QString()) : QString();
}

inline bool hasSession(const AccountProvider* account) { return account && account->session().has_value(); }

// A server URL that is not empty and a session.
inline bool signedIn(const AccountProvider* account) { return hasSession(account) && !serverUrl(account).isEmpty(); }

inline QString webOrigin(const AccountProvider* account) { return account ? account->webOrigin() : QString(); }

// With GCC 12 every task here is made in a statement of its own and then
// awaited: a temporary inside a co_await expression may be destroyed twice.

// `call` with a valid access token of the session: refreshed first when it
// expires within 60 s, refreshed and repeated once after a 401.
template<typename T>
QCoro::Task<T> withAccessToken(AccountProvider* account, std::function<QCoro::Task<T>(QString)> call)
{
    auto pending = account->withAccessToken(std::move(call));
    co_return co_await std::move(pending);
}

} // namespace tarvex::accountlink
