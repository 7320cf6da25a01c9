#pragma once
// The local re-authentication gate: confirms that the person at the device
// is its owner before a sensitive action (approving another device's
// sign-in, for one). Without a PIN it warns and lets the user go on anyway;
// with one it asks the system's verification when biometric unlock is on,
// else (or when that is refused) the app PIN.
//
// One instance serves the window; the window's LocalAuthGateHost shows its
// dialogs. Any screen can call it:
//
//   C++ (a view-model's coroutine):
//       const bool approved = co_await LocalAuthGate::instance()->authenticate(reason, this);
//       if (!approved) co_return;
//   QML:
//       LocalAuthGate.request(L10n.tr.qrApproveLoginTitle, screen, function(approved) {
//           if (approved) vm.approve()
//       })
//
// The answer is false when the user cancels, when the caller (its second
// argument) is destroyed before the answer, and when another check is
// already running: one check at a time.

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QTimer>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class LockProvider;

class LocalAuthGate final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Stage stage READ stage NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString pinError READ pinError NOTIFY changed)

public:
    enum class Stage {
        Idle,          // nothing asked
        Verifying,     // the system's prompt is up
        NoLockWarning, // the warning without a PIN
        PinPrompt,     // the PIN dialog
    };
    Q_ENUM(Stage)

    // For tests: a given lock. Without one, the published lock is used.
    // (No default constructor: QML would make a second gate with it
    // instead of asking `create` for the window's.)
    explicit LocalAuthGate(LockProvider* lock, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LocalAuthGate)

    // The window's gate.
    static LocalAuthGate* instance();
    static LocalAuthGate* create(QQmlEngine*, QJSEngine*);

    Stage stage() const { return stage_; }
    bool busy() const { return busy_; }
    QString pinError() const;

    // True when the user is confirmed (or chose to go on without a PIN);
    // `reason` is shown by the system's prompt.
    QCoro::Task<bool> authenticate(QString reason, QPointer<QObject> caller);
    // The same for QML: `callback` is called with the answer.
    Q_INVOKABLE void request(const QString& reason, QObject* caller, const QJSValue& callback);

    // The dialogs' answers.
    Q_INVOKABLE void continueAnyway();
    Q_INVOKABLE void submitPin(const QString& text);
    // Cancel, or the dialog closed without an answer; nothing while idle.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    // A new prompt or a wrong PIN: the field empties.
    void pinFieldCleared();
    void answered(bool approved);

private:
    enum class PinError { None, Format, Wrong };
    LockProvider* lock() const;
    void setStage(Stage stage);
    void finish(bool approved);
    bool waiting() const;
    void followWait();

    QPointer<LockProvider> injected_;
    bool useInjected_ = false;
    Stage stage_ = Stage::Idle;
    bool busy_ = false;
    PinError pinError_ = PinError::None;
    QMetaObject::Connection callerGone_;
    // Redraws the countdown of a wait after wrong PINs while the prompt shows.
    QTimer waitTick_;
};

} // namespace tarvex
