#pragma once
// The app lock: an optional PIN in front of the main window, unlock through
// the system's user verification, re-locking after a stay in the background
// by policy, and the verification before each tunnel connect.
//
// Only a random salt and the salted digest of the PIN are kept, both in the
// secret store; the three settings live in the preference store.

#include "lock/LockPolicy.h"

#include "platform/AppLifecycle.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace tarvex {

class Clock;
class PreferenceStore;
class SecretStore;
class UserVerifier;

class LockProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool biometricEnabled READ biometricEnabled NOTIFY changed)
    Q_PROPERTY(tarvex::lockpolicy::LockPolicy policy READ policy NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool requireBiometricOnConnect READ requireBiometricOnConnect NOTIFY changed)

public:
    static constexpr const char* kBiometricEnabledKey = "lock_biometric_enabled";
    static constexpr const char* kRequireBiometricOnConnectKey = "lock_require_biometric_on_connect";
    static constexpr const char* kPolicyKey = "lock_policy";
    static constexpr const char* kPinSaltKey = "lock_pin_salt";
    static constexpr const char* kPinHashKey = "lock_pin_hash";

    LockProvider(PreferenceStore& prefs, SecretStore& secrets, UserVerifier& verifier, AppLifecycle& lifecycle,
                 Clock& clock, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LockProvider)

    bool loaded() const { return loaded_; }
    bool hasPin() const { return hasPin_; }
    bool biometricEnabled() const { return biometricEnabled_; }
    LockPolicy policy() const { return policy_; }
    bool locked() const { return locked_; }
    bool requireBiometricOnConnect() const { return requireBiometricOnConnect_; }
    // Wall-clock milliseconds of the last departure from the foreground.
    std::optional<qint64> backgroundedAt() const { return backgroundedAt_; }

    // Reads the settings and the digest; a stored PIN starts locked. After
    // it the object follows the application's lifecycle.
    void load();

    // False, changing nothing, for a PIN of the wrong form or when the salt
    // or the digest could not be stored; true once stored (unlocked).
    bool setPin(const QString& pin);
    // True at once without a PIN; otherwise true and unlocked when the PIN
    // matches the stored digest.
    bool tryUnlockWithPin(const QString& pin);
    // The system's verification, only while a PIN is set and biometric
    // unlock is on; a verified user unlocks the app.
    QCoro::Task<bool> tryUnlockWithBiometric(QString reason);
    // The system's verification before a connect; changes nothing.
    QCoro::Task<bool> authenticateForConnect(QString reason);
    // The device supports verification, can check biometrics and has at
    // least one biometric kind enrolled.
    QCoro::Task<bool> biometricAvailable();

    // Each sets its field, writes its preference, then notifies; false when
    // the write failed (the value still holds for this run).
    bool setBiometricEnabled(bool value);
    bool setRequireBiometricOnConnect(bool value);
    bool setPolicy(LockPolicy value);

    Q_INVOKABLE void lockNow();
    // Removes the PIN and turns biometric unlock off; the policy and the
    // connect verification stay. False when something could not be removed
    // or written; once the digest is gone the PIN is gone either way.
    bool reset();

Q_SIGNALS:
    void changed();

private:
    void onLifecycle(AppLifecycle::State state);
    void unlock();
    QCoro::Task<bool> verifyUser(QString reason);

    PreferenceStore& prefs_;
    SecretStore& secrets_;
    UserVerifier& verifier_;
    AppLifecycle& lifecycle_;
    Clock& clock_;

    bool loaded_ = false;
    bool hasPin_ = false;
    bool biometricEnabled_ = false;
    LockPolicy policy_ = LockPolicy::Immediate;
    bool locked_ = false;
    bool requireBiometricOnConnect_ = false;
    std::optional<qint64> backgroundedAt_;
    // The monotonic time of the same moment; a wall clock set back does
    // not shorten the stay.
    std::optional<qint64> backgroundedAtMono_;
    bool listening_ = false;
};

} // namespace tarvex
