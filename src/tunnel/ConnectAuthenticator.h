#pragma once
// The check of the present user that may be required before each connect.
// The app lock answers it; the root adapts the lock to this interface.

#include <QCoroTask>
#include <QString>

namespace tarvex {

class ConnectAuthenticator {
public:
    virtual ~ConnectAuthenticator() = default;
    // Whether every connect must first verify the user.
    virtual bool requireBiometricOnConnect() const = 0;
    // True only when the user was verified with `reason` shown.
    virtual QCoro::Task<bool> authenticateForConnect(QString reason) = 0;
};

} // namespace tarvex
