#pragma once
// The security settings' logic: the app-lock switch, the biometric
// switches (enabled only once the system says biometrics are available),
// the lock policy and its sheet. Every value is the lock's own; a refused
// change shows the value the lock kept.

#include "lock/LockPolicy.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class LockProvider;

class SecuritySettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool biometricEnabled READ biometricEnabled NOTIFY changed)
    Q_PROPERTY(bool requireBiometricOnConnect READ requireBiometricOnConnect NOTIFY changed)
    Q_PROPERTY(int policy READ policy NOTIFY changed)
    Q_PROPERTY(QString policyLabel READ policyLabel NOTIFY changed)
    Q_PROPERTY(QStringList policyLabels READ policyLabels NOTIFY changed)
    Q_PROPERTY(Availability biometricAvailability READ biometricAvailability NOTIFY changed)
    Q_PROPERTY(bool biometricSwitchesEnabled READ biometricSwitchesEnabled NOTIFY changed)
    Q_PROPERTY(QString biometricSubtitle READ biometricSubtitle NOTIFY changed)
    Q_PROPERTY(QString connectBiometricSubtitle READ connectBiometricSubtitle NOTIFY changed)

public:
    enum class Availability { Pending, Available, Unavailable };
    Q_ENUM(Availability)

    explicit SecuritySettingsViewModel(QObject* parent = nullptr);
    // For tests: a given lock.
    explicit SecuritySettingsViewModel(LockProvider* lock, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SecuritySettingsViewModel)

    bool hasPin() const;
    bool biometricEnabled() const;
    bool requireBiometricOnConnect() const;
    // The index of the policy in the sheet's order.
    int policy() const;
    QString policyLabel() const;
    QStringList policyLabels() const;
    Availability biometricAvailability() const { return availability_; }
    bool biometricSwitchesEnabled() const { return availability_ == Availability::Available; }
    QString biometricSubtitle() const;
    QString connectBiometricSubtitle() const;

    Q_INVOKABLE void setBiometricEnabled(bool value);
    Q_INVOKABLE void setRequireBiometricOnConnect(bool value);
    // A line of the policy sheet, in the sheet's order; the current one too.
    Q_INVOKABLE void choosePolicy(int index);
    // After the user confirmed the disable dialog: removes the PIN.
    Q_INVOKABLE void disableLock();

Q_SIGNALS:
    void changed();

private:
    void askAvailability();
    static QCoro::Task<void> turnOff(QPointer<SecuritySettingsViewModel> self, QPointer<LockProvider> lock);

    QPointer<LockProvider> lock_;
    Availability availability_ = Availability::Pending;
    // The lock is being turned off: a second press meanwhile does nothing.
    bool disabling_ = false;
};

} // namespace tarvex
