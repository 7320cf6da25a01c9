/*
 * Turns keypad presses into PIN checks and the lock's answers into what the screen shows. digit()
 * collects the digits and, from the fourth on, calls submit(), which passes the whole string to
 * the lock and sorts the result into an unlock, further typing or a shake. Both entry paths share
 * keypad_, whose verifying flag shuts out input during a check. The lock's wait overrides typing
 * and the error text, and waitTick_ redraws its countdown. Lock, session and language changes are
 * forwarded as changed(), so the properties are read afresh.
 */
#include "ui/screens/lock/PinLockViewModel.h"

#include "core/Async.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/SessionActions.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcLockScreen, "tarvex.ui.lock")

QString unlockReason()
{
    auto* l10n = L10n::instance();
    return l10n ? l10n->messages().lockUnlockReason() : QStringLiteral("Unlock Tarvex");
}

// The QPointer is held by value, so the task does not depend on the view model that started it.
// The answer is not used here.
QCoro::Task<void> verifyUser(QPointer<LockProvider> lock)
{
    if (lock)
        co_await lock->tryUnlockWithBiometric(unlockReason());
}

} // namespace

PinLockViewModel::PinLockViewModel(QObject* parent)
    : PinLockViewModel(SingletonSlot<LockProvider>::get(), SessionActions::instance(), kShakeDuration, parent)
{
}

PinLockViewModel::PinLockViewModel(LockProvider* lock, SessionActions* session,
                                   std::chrono::milliseconds shakeDuration, QObject* parent)
    : QObject(parent), lock_(lock), session_(session)
{
    shakeTimer_.setSingleShot(true);
    shakeTimer_.setInterval(shakeDuration);
    // Only the shift ends here; wrong_ stays set, so "Wrong PIN" remains readable until the next
    // digit or Backspace.
    connect(&shakeTimer_, &QTimer::timeout, this, [this] {
        shake_ = false;
        Q_EMIT changed();
    });
    waitTick_.setInterval(lockui::kWaitTickMs);
    // followWait() comes first, so the tick that finds the wait over stops the timer and its
    // changed() still removes the countdown.
    connect(&waitTick_, &QTimer::timeout, this, [this] {
        followWait();
        Q_EMIT changed();
    });
    if (lock_) {
        connect(lock_, &LockProvider::changed, this, &PinLockViewModel::changed);
        connect(lock_, &LockProvider::changed, this, &PinLockViewModel::followWait);
    }
    // A wait may already be running when the screen is made; without this call the countdown would
    // stand still until the lock's next change.
    followWait();
    if (session_)
        connect(session_, &SessionActions::changed, this, &PinLockViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PinLockViewModel::changed);
}

PinLockViewModel::~PinLockViewModel()
{
    if (lock_)
        lock_->endPinEntry();
}

QString PinLockViewModel::errorText() const
{
    // The wait goes before "Wrong PIN": when a sixth wrong digit starts a wait, both hold and the
    // countdown is the one shown.
    if (waiting())
        return lockui::waitMessage(lock_->pinWaitLeftMs());
    auto* l10n = L10n::instance();
    return wrong_ && l10n ? l10n->messages().lockWrongPin() : QString();
}

bool PinLockViewModel::waiting() const { return lock_ && lock_->pinWaiting(); }

void PinLockViewModel::followWait()
{
    // The countdown is redrawn each second while it runs, and nothing
    // ticks otherwise.
    if (waiting() && !waitTick_.isActive())
        waitTick_.start();
    else if (!waiting())
        waitTick_.stop();
}

bool PinLockViewModel::biometricKey() const { return lock_ && lock_->biometricEnabled(); }

bool PinLockViewModel::resetting() const { return session_ && session_->signingOut(); }

void PinLockViewModel::digit(int value)
{
    // The range check also protects the sum below: 7 gives u'0' + 7, the character "7", while 10
    // would give ":".
    if (value < 0 || value > 9 || !lockui::acceptsDigit(keypad_) || waiting())
        return;
    keypad_.digits.append(QChar(u'0' + value));
    wrong_ = false;
    Q_EMIT changed();
    // Typing 123456 can thus run three checks, on 1234, 12345 and 123456, as long as none matches.
    if (lockui::checksAt(int(keypad_.digits.size())))
        submit();
}

void PinLockViewModel::backspace()
{
    if (!lockui::acceptsBackspace(keypad_))
        return;
    // Taken before the digit goes: shortening four digits to three leaves a length that is not
    // checked, yet the entry being left had been.
    const bool checked = lockui::checksAt(int(keypad_.digits.size()));
    keypad_.digits.chop(1);
    wrong_ = false;
    if (checked && lock_) {
        // What was checked is no longer being typed on: the entry ends, and
        // a wait it earned empties the dots.
        lock_->endPinEntry();
        if (waiting())
            keypad_.digits.clear();
    }
    Q_EMIT changed();
}

void PinLockViewModel::submit()
{
    if (keypad_.verifying || !lock_)
        return;
    const QString candidate = keypad_.digits;
    keypad_.verifying = true;
    Q_EMIT changed();
    // `verifying` holds for as long as the check runs, so a digit that
    // reaches the screen meanwhile is dropped rather than queued.
    QPointer<PinLockViewModel> self(this);
    // The call may lead to this screen being removed, so nothing of the object is touched
    // afterwards until self has been tested.
    const bool matched = lock_->checkPinEntry(candidate);
    if (!self)
        return;
    keypad_.verifying = false;
    // The length is that of the checked copy: a wrong 1234 keeps its dots, a wrong 123456 empties
    // them.
    switch (lockui::attemptOutcome(matched, int(candidate.size()))) {
    case lockui::Attempt::Unlocked:
        keypad_.digits.clear();
        break;
    case lockui::Attempt::KeepTyping:
        // Refused unchecked: a wait runs.
        if (waiting())
            keypad_.digits.clear();
        break;
    case lockui::Attempt::Wrong:
        if (lock_)
            lock_->endPinEntry();
        keypad_.digits.clear();
        wrong_ = true;
        shake_ = true;
        // Starting a running timer begins its time anew, so a second wrong entry gets the full
        // shake.
        shakeTimer_.start();
        break;
    }
    Q_EMIT changed();
}

void PinLockViewModel::shown()
{
    if (biometricTried_)
        return;
    // Set even when biometric unlock is off, so switching it on later does not raise the system's
    // prompt by itself on this screen.
    biometricTried_ = true;
    if (biometricKey())
        detach(verifyUser(lock_), lcLockScreen, "biometric unlock");
}

void PinLockViewModel::biometric()
{
    if (biometricKey())
        detach(verifyUser(lock_), lcLockScreen, "biometric unlock");
}

void PinLockViewModel::forgotPin()
{
    if (session_)
        detach(session_->resetForgottenPin(), lcLockScreen, "forgotten-PIN reset");
}

} // namespace tarvex

#include "moc_PinLockViewModel.cpp"
