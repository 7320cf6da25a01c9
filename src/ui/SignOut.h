#pragma once
// The client's sign-out, wherever it starts (the account tab's row, or a
// screen that finds this client's session ended): the tunnel stops (waited
// for at most `disconnectLimit`; a stop that outlives it goes on by itself),
// the account's servers leave the list, then the session is forgotten here
// at once and the backend is told without being waited for. Failures of the
// first two steps are logged and the sequence goes on.
//
// It holds its own pointers: the sign-out destroys the screen that started it.

#include <QCoroTask>
#include <QPointer>

#include <chrono>

namespace tarvex {

class AccountProvider;
class TunnelProvider;

inline constexpr std::chrono::milliseconds kSignOutDisconnectLimit{6'000};

QCoro::Task<void> signOutHere(QPointer<AccountProvider> account, QPointer<TunnelProvider> tunnel,
                              std::chrono::milliseconds disconnectLimit = kSignOutDisconnectLimit);

} // namespace tarvex
