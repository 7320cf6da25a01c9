#include "ui/screens/lock/PinLockViewModel.h"

#include "account/AccountProvider.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/QmlTypes.h"

#include <QLoggingCategory>

#include <exception>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcLockScreen, "tarvex.ui.lock")

QString unlockReason()
{
    auto* l10n = L10n::instance();
    return l10n ? l10n->messages().lockUnlockReason() : QStringLiteral("Unlock Tarvex");
}

QCoro::Task<void> verifyUser(QPointer<LockProvider> lock)
{
    if (lock)
        co_await lock->tryUnlockWithBiometric(unlockReason());
}

// Holds its own pointers: signing out destroys the screen that started it,
// and removing the PIN must still follow.
QCoro::Task<void> resetForgottenPin(QPointer<TunnelProvider> tunnel, QPointer<AccountProvider> account,
                                    QPointer<LockProvider> lock)
{
    if (tunnel && (tunnel->state() == TunnelState::Connected || tunnel->state() == TunnelState::Connecting)) {
        try {
            co_await tunnel->disconnect();
        } catch (const std::exception& e) {
            qCWarning(lcLockScreen) << "disconnect before the lock reset failed:" << e.what();
        } catch (...) {
            qCWarning(lcLockScreen) << "disconnect before the lock reset failed";
        }
    }
    try {
        if (tunnel)
            co_await tunnel->resetAccountState();
    } catch (const std::exception& e) {
        qCWarning(lcLockScreen) << "emptying the server list failed:" << e.what();
    } catch (...) {
        qCWarning(lcLockScreen) << "emptying the server list failed";
    }
    if (account)
        account->logout();
    if (lock && !lock->reset())
        qCWarning(lcLockScreen) << "the app lock was not removed completely";
}

} // namespace

PinLockViewModel::PinLockViewModel(QObject* parent)
    : PinLockViewModel(SingletonSlot<LockProvider>::get(), SingletonSlot<TunnelProvider>::get(),
                       SingletonSlot<AccountProvider>::get(), kShakeDuration, parent)
{
}

PinLockViewModel::PinLockViewModel(LockProvider* lock, TunnelProvider* tunnel, AccountProvider* account,
                                   std::chrono::milliseconds shakeDuration, QObject* parent)
    : QObject(parent), lock_(lock), tunnel_(tunnel), account_(account)
{
    shakeTimer_.setSingleShot(true);
    shakeTimer_.setInterval(shakeDuration);
    connect(&shakeTimer_, &QTimer::timeout, this, [this] {
        shake_ = false;
        Q_EMIT changed();
    });
    if (lock_)
        connect(lock_, &LockProvider::changed, this, &PinLockViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PinLockViewModel::changed);
}

QString PinLockViewModel::errorText() const
{
    auto* l10n = L10n::instance();
    return wrong_ && l10n ? l10n->messages().lockWrongPin() : QString();
}

bool PinLockViewModel::biometricKey() const { return lock_ && lock_->biometricEnabled(); }

void PinLockViewModel::digit(int value)
{
    if (value < 0 || value > 9 || !lockui::acceptsDigit(keypad_))
        return;
    keypad_.digits.append(QChar(u'0' + value));
    wrong_ = false;
    Q_EMIT changed();
    if (lockui::checksAt(int(keypad_.digits.size())))
        submit();
}

void PinLockViewModel::backspace()
{
    if (!lockui::acceptsBackspace(keypad_))
        return;
    keypad_.digits.chop(1);
    wrong_ = false;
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
    const bool matched = lock_->tryUnlockWithPin(candidate);
    if (!self)
        return;
    keypad_.verifying = false;
    switch (lockui::attemptOutcome(matched, int(candidate.size()))) {
    case lockui::Attempt::Unlocked:
        keypad_.digits.clear();
        break;
    case lockui::Attempt::KeepTyping:
        break;
    case lockui::Attempt::Wrong:
        keypad_.digits.clear();
        wrong_ = true;
        shake_ = true;
        shakeTimer_.start();
        break;
    }
    Q_EMIT changed();
}

void PinLockViewModel::shown()
{
    if (biometricTried_)
        return;
    biometricTried_ = true;
    if (biometricKey())
        verifyUser(lock_);
}

void PinLockViewModel::biometric()
{
    if (biometricKey())
        verifyUser(lock_);
}

void PinLockViewModel::forgotPin()
{
    if (resetting_)
        return;
    resetting_ = true;
    resetForgottenPin(tunnel_, account_, lock_);
}

} // namespace tarvex

#include "moc_PinLockViewModel.cpp"
