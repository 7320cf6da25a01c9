#pragma once
// The PIN lock screen's logic: the digits typed on the keypad or the
// keyboard, the check from the fourth digit on, the shake and "Wrong PIN"
// after a wrong sixth digit, the biometric key, and the forgotten-PIN road
// (sign out and remove the PIN). A new one is made for each showing.
//
// The digits from the first to the last are one entry for the lock's count
// of wrong PINs. It ends without unlocking at a wrong sixth digit, when a
// checked entry is shortened or emptied with Backspace, and when the screen
// goes.

#include "ui/screens/lock/LockRules.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace tarvex {

class LockProvider;
class SessionActions;

class PinLockViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int digitCount READ digitCount NOTIFY changed)
    Q_PROPERTY(int maxDigits READ maxDigits CONSTANT)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(bool shake READ shake NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // After too many wrong PINs: the keypad takes no digit until the wait
    // is over; errorText counts it down.
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool biometricKey READ biometricKey NOTIFY changed)
    // The forgotten-PIN reset runs: its button shows it and takes no press.
    Q_PROPERTY(bool resetting READ resetting NOTIFY changed)

public:
    // How long the dots stay shifted after a wrong PIN.
    static constexpr std::chrono::milliseconds kShakeDuration{350};

    explicit PinLockViewModel(QObject* parent = nullptr);
    // For tests: given lock, session sequences and shake time.
    PinLockViewModel(LockProvider* lock, SessionActions* session,
                     std::chrono::milliseconds shakeDuration = kShakeDuration, QObject* parent = nullptr);
    // Leaving the screen ends the entry being typed.
    ~PinLockViewModel() override;
    Q_DISABLE_COPY_MOVE(PinLockViewModel)

    int digitCount() const { return int(keypad_.digits.size()); }
    int maxDigits() const { return lockui::kMaxPinDigits; }
    bool verifying() const { return keypad_.verifying; }
    bool shake() const { return shake_; }
    bool waiting() const;
    QString errorText() const;
    // The fingerprint key shows while biometric unlock is on.
    bool biometricKey() const;
    bool resetting() const;

    // A digit key (0 to 9) or a digit typed on the keyboard.
    Q_INVOKABLE void digit(int value);
    Q_INVOKABLE void backspace();
    // Once per showing, at the first frame: the system's verification when
    // biometric unlock is on.
    Q_INVOKABLE void shown();
    // The fingerprint key: the system's verification, every press.
    Q_INVOKABLE void biometric();
    // After the user confirmed the forgotten-PIN dialog: disconnect, empty
    // the server list, sign out, remove the PIN. The road runs to its end
    // even though signing out removes this screen; a second confirm joins it.
    Q_INVOKABLE void forgotPin();

Q_SIGNALS:
    void changed();

private:
    void submit();
    // Starts or stops the countdown's redraw with the lock's wait.
    void followWait();

    QPointer<LockProvider> lock_;
    QPointer<SessionActions> session_;
    lockui::KeypadState keypad_;
    bool shake_ = false;
    bool wrong_ = false;
    bool biometricTried_ = false;
    QTimer shakeTimer_;
    QTimer waitTick_;
};

} // namespace tarvex
