#pragma once
// The app lock: an optional PIN in front of the main window, unlock through
// the system's user verification, re-locking after a stay in the background
// by policy, and the verification before each tunnel connect.
//
// Only a random salt and the salted digest of the PIN are kept, both in the
// secret store; the three settings live in the preference store.
//
// Wrong PINs are counted: after `PinWaits::freeAttempts` in a row each
// further try waits, the first wait `firstWait` long and every next one
// twice the one before, up to `longestWait`. The count and the end of the
// wait are kept in the secret store, so a restart neither clears nor
// shortens them; a right PIN, and a user the system verified, clear them.
//
// The lock screen checks its entry from the fourth digit on, silently while
// it is shorter than six digits, so that a longer PIN can be typed on. Such
// an entry counts as one wrong PIN however many of its checks fail, and it
// is counted at its first wrong check (an entry left by quitting counts
// too); the wait it earns begins only when the entry ends without
// unlocking, so the count never refuses the PIN that is being typed.

#include "lock/LockPolicy.h"

#include "platform/AppLifecycle.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <optional>

namespace tarvex {

class Clock;
class PreferenceStore;
class SecretStore;
class UserVerifier;

struct PinWaits {
    int freeAttempts = 5;
    std::chrono::milliseconds firstWait{30'000};
    std::chrono::milliseconds longestWait{15 * 60'000};
    // The wait after `failures` wrong PINs in a row; zero below the limit.
    std::chrono::milliseconds after(int failures) const;
};

class LockProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY changed)
    Q_PROPERTY(bool biometricEnabled READ biometricEnabled NOTIFY changed)
    Q_PROPERTY(tarvex::lockpolicy::LockPolicy policy READ policy NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(bool requireBiometricOnConnect READ requireBiometricOnConnect NOTIFY changed)
    // Wrong PINs in a row, and whether a wait is running (its time left
    // is read from pinWaitLeftMs(), which moves without a notification).
    Q_PROPERTY(int failedPinAttempts READ failedPinAttempts NOTIFY changed)
    Q_PROPERTY(bool pinWaiting READ pinWaiting NOTIFY changed)

public:
    static constexpr const char* kBiometricEnabledKey = "lock_biometric_enabled";
    static constexpr const char* kRequireBiometricOnConnectKey = "lock_require_biometric_on_connect";
    static constexpr const char* kPolicyKey = "lock_policy";
    static constexpr const char* kPinSaltKey = "lock_pin_salt";
    static constexpr const char* kPinHashKey = "lock_pin_hash";
    // The count of wrong PINs in a row and the wall-clock end of the wait
    // (UTC milliseconds), both as decimal texts.
    static constexpr const char* kPinFailuresKey = "lock_pin_failures";
    static constexpr const char* kPinWaitUntilKey = "lock_pin_wait_until";

    LockProvider(PreferenceStore& prefs, SecretStore& secrets, UserVerifier& verifier, AppLifecycle& lifecycle,
                 Clock& clock, QObject* parent = nullptr, PinWaits waits = {});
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
    // or the digest could not be stored; true once both are on disk
    // (unlocked). Nothing is answered before the writes have ended.
    QCoro::Task<bool> setPin(QString pin);
    // True at once without a PIN; otherwise true and unlocked when the PIN
    // matches the stored digest. While a wait runs the PIN is not checked
    // and the answer is false. A whole entry: a wrong one counts and starts
    // the wait it earns at once.
    bool tryUnlockWithPin(const QString& pin);
    // The lock screen's entry as typed so far: the same check, within the
    // entry. Refused (false, unchecked) only while a wait runs and no entry
    // is open. Digits that do not continue the entry checked last begin a
    // new entry (the old one ends first).
    bool checkPinEntry(const QString& digits);
    // The entry ended without unlocking: six wrong digits, emptied or
    // shortened after a check, or left. Starts the wait it earned, if any.
    void endPinEntry();

    int failedPinAttempts() const { return failures_; }
    bool pinWaiting() const { return pinWaitLeftMs() > 0; }
    // What is left of the wait, in milliseconds; 0 when none runs.
    qint64 pinWaitLeftMs() const;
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
    // or written; once the digest is gone the PIN is gone either way. The
    // removals are written behind (the sign-out reports nothing of them).
    bool reset();
    // The same for turning the lock off, where the user is told the
    // outcome: answered once the removals are on disk; false, with the PIN
    // still set, when the digest could not be removed.
    QCoro::Task<bool> removePin();

Q_SIGNALS:
    void changed();

private:
    void onLifecycle(AppLifecycle::State state);
    void unlock();
    QCoro::Task<bool> verifyUser(QString reason);
    void loadAttempts();
    std::optional<bool> matchesPin(const QString& pin) const;
    // One more wrong PIN; its wait begins now unless an entry is open.
    void countFailure();
    void startEarnedWait();
    void clearFailures();
    void storeAttempts();
    void clearedPin();
    // The state of no PIN set, unlocked (the stores are the caller's).
    void forgetPin();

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

    PinWaits waits_;
    int failures_ = 0;
    // The end of the wait on the monotonic clock; none when no wait runs.
    std::optional<qint64> waitUntilMono_;
    // The lock screen's open entry: it has been counted, and these are its
    // digits checked last; its continuation is the same entry.
    bool entryOpen_ = false;
    QString entryLast_;
};

} // namespace tarvex
