/*
 * Runs a confirmation as a small state machine: authenticate() picks the first stage through
 * lockui::gateStart(), setStage() enters it, and finish() goes back to Idle and emits answered. A
 * prompt stage suspends authenticate() until that signal, which the dialogs' slots bring about; a
 * successful biometric check returns its result directly. The gate, the caller and the lock can go
 * away during a wait, so they are held in QPointers and tested afterwards. Calls from QML take the
 * same path through answerCallback().
 */
#include "ui/screens/lock/LocalAuthGate.h"

#include "l10n/L10n.h"
#include "core/Async.h"
#include "lock/LockProvider.h"
#include "lock/Log.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/lock/LockRules.h"

#include <QCoroSignal>
#include <QQmlEngine>

namespace tarvex {

namespace {

// The parameters are taken by value because the coroutine can outlive the call to request(), whose
// own arguments are references.
QCoro::Task<void> answerCallback(QPointer<LocalAuthGate> gate, QString reason, QPointer<QObject> caller,
                                 QJSValue callback)
{
    if (!gate)
        co_return;
    const bool approved = co_await gate->authenticate(std::move(reason), caller);
    // A caller gone means its QML is gone too.
    if (caller && callback.isCallable())
        callback.call({QJSValue(approved)});
}

} // namespace

// useInjected_ records that a lock was given: if that lock is destroyed, lock() returns null
// instead of turning to the published one.
LocalAuthGate::LocalAuthGate(LockProvider* lock, QObject* parent)
    : QObject(parent), injected_(lock), useInjected_(lock != nullptr)
{
    // pinError() builds its text at each read, so emitting changed is enough to show it in the new
    // language.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &LocalAuthGate::changed);
    waitTick_.setInterval(lockui::kWaitTickMs);
    connect(&waitTick_, &QTimer::timeout, this, [this] {
        // On the last tick this stops the timer, and the changed that follows lets the prompt swap
        // the countdown for whatever pinError_ holds.
        followWait();
        Q_EMIT changed();
    });
}

bool LocalAuthGate::waiting() const
{
    LockProvider* lockNow = lock();
    return stage_ == Stage::PinPrompt && lockNow && lockNow->pinWaiting();
}

void LocalAuthGate::followWait()
{
    // Calling start() on a running QTimer restarts its interval, so an active one is left alone.
    if (waiting() && !waitTick_.isActive())
        waitTick_.start();
    else if (!waiting())
        waitTick_.stop();
}

LocalAuthGate* LocalAuthGate::instance()
{
    static LocalAuthGate* gate = new LocalAuthGate(nullptr);
    return gate;
}

LocalAuthGate* LocalAuthGate::create(QQmlEngine*, QJSEngine*)
{
    LocalAuthGate* gate = instance();
    // A new window starts without a check left open by an earlier one.
    gate->cancel();
    // Without C++ ownership the QML engine would delete the gate along with itself, and instance()
    // would go on returning the dead pointer.
    QQmlEngine::setObjectOwnership(gate, QQmlEngine::CppOwnership);
    return gate;
}

LockProvider* LocalAuthGate::lock() const
{
    // Read at each check: the published lock is the root's, which a new root replaces.
    return useInjected_ ? injected_.data() : SingletonSlot<LockProvider>::get();
}

// waiting() is true only when lock() gives a lock, which is why the countdown branch can use the
// pointer without a test.
QString LocalAuthGate::pinError() const
{
    // While a wait after wrong PINs runs, the prompt counts it down.
    if (waiting())
        return lockui::waitMessage(lock()->pinWaitLeftMs());
    auto* l10n = L10n::instance();
    if (!l10n)
        return {};
    switch (pinError_) {
    case PinError::None:
        return {};
    case PinError::Format:
        return l10n->messages().lockPinFormatError();
    case PinError::Wrong:
        return l10n->messages().lockWrongPin();
    }
    return {};
}

// stage_ is set before followWait(), since waiting() reads it: opening the PIN prompt during a
// wait starts the countdown at once, and leaving the prompt stops it.
void LocalAuthGate::setStage(Stage stage)
{
    stage_ = stage;
    busy_ = false;
    pinError_ = PinError::None;
    followWait();
    Q_EMIT changed();
    // Each prompt starts empty (the dialog keeps its field while it stays open).
    if (stage == Stage::PinPrompt)
        Q_EMIT pinFieldCleared();
}

QCoro::Task<bool> LocalAuthGate::authenticate(QString reason, QPointer<QObject> caller)
{
    LockProvider* lockNow = lock();
    // Returns before anything is changed, so a call refused here leaves the running check and its
    // callerGone_ connection as they were.
    if (stage_ != Stage::Idle || !lockNow || !caller)
        co_return false;
    QPointer<LocalAuthGate> self(this);
    QPointer<LockProvider> lockRef(lockNow);
    // A caller that goes away while a dialog is up takes the dialog with it.
    callerGone_ = connect(caller.data(), &QObject::destroyed, this, &LocalAuthGate::cancel);

    switch (lockui::gateStart(lockNow->hasPin(), lockNow->biometricEnabled())) {
    case lockui::GateStart::NoLockWarning:
        setStage(Stage::NoLockWarning);
        break;
    case lockui::GateStart::Biometric: {
        setStage(Stage::Verifying);
        const bool verified = co_await lockNow->tryUnlockWithBiometric(std::move(reason));
        // Tested before stage_ is read, because the gate itself may have been destroyed during the
        // verification.
        if (!self)
            co_return false;
        if (stage_ != Stage::Verifying) // cancelled meanwhile
            co_return false;
        // Only a refused verification with the caller and the lock still there goes on to the PIN
        // prompt.
        if (verified || !caller || !lockRef) {
            finish(verified && caller && lockRef);
            co_return verified && caller;
        }
        setStage(Stage::PinPrompt);
        break;
    }
    case lockui::GateStart::PinPrompt:
        setStage(Stage::PinPrompt);
        break;
    }
    // finish() is the one place that emits answered; continueAnyway(), submitPin() and cancel()
    // lead to it from the prompts.
    const bool approved = co_await qCoro(this, &LocalAuthGate::answered);
    co_return approved && caller;
}

void LocalAuthGate::request(const QString& reason, QObject* caller, const QJSValue& callback)
{
    detach(answerCallback(this, reason, caller, callback), lcLock, "local authentication");
}

void LocalAuthGate::finish(bool approved)
{
    // Left connected, this caller's later destruction would cancel a check that some other caller
    // had started since.
    disconnect(callerGone_);
    // The gate is Idle before the answer goes out, so code that resumes on it can start another
    // check right away.
    setStage(Stage::Idle);
    Q_EMIT answered(approved);
}

void LocalAuthGate::continueAnyway()
{
    if (stage_ == Stage::NoLockWarning)
        finish(true);
}

void LocalAuthGate::submitPin(const QString& text)
{
    if (stage_ != Stage::PinPrompt || busy_)
        return;
    // An entry of the wrong length never reaches tryUnlockWithPin(), and the field keeps its text
    // for correction.
    if (lockui::checkPromptEntry(text) != lockui::SetupError::None) {
        pinError_ = PinError::Format;
        Q_EMIT changed();
        return;
    }
    LockProvider* lockNow = lock();
    if (waiting()) {
        // Nothing is checked until the wait is over; the field empties.
        Q_EMIT pinFieldCleared();
        return;
    }
    // Turns away another submitPin() that arrives while this one is under way; on a match,
    // setStage() resets it.
    busy_ = true;
    Q_EMIT changed();
    const bool matched = lockNow && lockNow->tryUnlockWithPin(text);
    if (matched) {
        finish(true);
        return;
    }
    busy_ = false;
    pinError_ = PinError::Wrong;
    // The failed try may have begun a wait, and then the countdown has to start ticking.
    followWait();
    Q_EMIT changed();
    Q_EMIT pinFieldCleared();
}

void LocalAuthGate::cancel()
{
    if (stage_ == Stage::Idle)
        return;
    finish(false);
}

} // namespace tarvex

#include "moc_LocalAuthGate.cpp"
