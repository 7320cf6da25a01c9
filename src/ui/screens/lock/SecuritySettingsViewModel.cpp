/*
 * Shows the lock's settings and passes changes on to it. The getters read the lock at each call
 * and fall back to off, or to the immediate policy, when there is none; only the biometric
 * availability and the running switch-off are kept here. The availability is asked once at
 * construction and gates both biometric switches. The setters end in changed() whether or not the
 * lock was called, so the view returns to what the lock really holds.
 */
#include "ui/screens/lock/SecuritySettingsViewModel.h"

#include "l10n/L10n.h"
#include "core/Async.h"
#include "lock/LockProvider.h"
#include "lock/Log.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/lock/LockRules.h"

namespace tarvex {

namespace {


// Without a lock nothing is stored and the availability stays Pending, which keeps the biometric
// switches off. vm is tested after the wait, since the screen may have closed while the system was
// answering.
QCoro::Task<void> askAvailable(QPointer<LockProvider> lock, QPointer<SecuritySettingsViewModel> vm,
                               std::function<void(bool)> store)
{
    if (!lock)
        co_return;
    const bool available = co_await lock->biometricAvailable();
    if (vm)
        store(available);
}

} // namespace

SecuritySettingsViewModel::SecuritySettingsViewModel(QObject* parent)
    : SecuritySettingsViewModel(SingletonSlot<LockProvider>::get(), parent)
{
}

SecuritySettingsViewModel::SecuritySettingsViewModel(LockProvider* lock, QObject* parent)
    : QObject(parent), lock_(lock)
{
    if (lock_)
        connect(lock_, &LockProvider::changed, this, &SecuritySettingsViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &SecuritySettingsViewModel::changed);
    // Asked last, because the answer may come without suspending and then sends changed() from
    // inside this constructor.
    askAvailability();
}

void SecuritySettingsViewModel::askAvailability()
{
    QPointer<SecuritySettingsViewModel> self(this);
    std::function<void(bool)> store = [self](bool available) {
        if (!self)
            return;
        self->availability_ = available ? Availability::Available : Availability::Unavailable;
        Q_EMIT self->changed();
    };
    detach(askAvailable(lock_, self, std::move(store)), lcLock, "biometric availability");
}

bool SecuritySettingsViewModel::hasPin() const { return lock_ && lock_->hasPin(); }
bool SecuritySettingsViewModel::biometricEnabled() const { return lock_ && lock_->biometricEnabled(); }
bool SecuritySettingsViewModel::requireBiometricOnConnect() const
{
    return lock_ && lock_->requireBiometricOnConnect();
}

// The result is used as an index by policyLabel(), so a policy that is not in kLockPolicies gives
// 0 rather than -1.
int SecuritySettingsViewModel::policy() const
{
    const LockPolicy current = lock_ ? lock_->policy() : LockPolicy::Immediate;
    for (size_t i = 0; i < kLockPolicies.size(); ++i) {
        if (kLockPolicies[i] == current)
            return int(i);
    }
    return 0;
}

QString SecuritySettingsViewModel::policyLabel() const
{
    return lockui::policyMessage(kLockPolicies[size_t(policy())]).text();
}

QStringList SecuritySettingsViewModel::policyLabels() const
{
    QStringList out;
    for (LockPolicy p : kLockPolicies)
        out << lockui::policyMessage(p).text();
    return out;
}

QString SecuritySettingsViewModel::biometricSubtitle() const
{
    const AppLocalizations& m = currentMessages();
    // Pending shows the ordinary description, so the "unavailable" text does not flash up before
    // the system has answered.
    return availability_ == Availability::Unavailable ? m.lockBiometricUnavailable() : m.lockBiometricDesc();
}

QString SecuritySettingsViewModel::connectBiometricSubtitle() const
{
    const AppLocalizations& m = currentMessages();
    return availability_ == Availability::Unavailable ? m.lockBiometricUnavailable() : m.biometricConnectDesc();
}

void SecuritySettingsViewModel::setBiometricEnabled(bool value)
{
    // A switch that looks enabled may still be pressed through an
    // accessibility action or a stale frame: the availability decides.
    if (lock_ && biometricSwitchesEnabled())
        lock_->setBiometricEnabled(value);
    // Also sent when nothing was set: the pressed switch may have moved on its own, and this makes
    // the view read the lock's value again.
    Q_EMIT changed();
}

void SecuritySettingsViewModel::setRequireBiometricOnConnect(bool value)
{
    // The same gate as for biometric unlock; while the availability is Pending or Unavailable the
    // value is not passed on, even to switch it off.
    if (lock_ && biometricSwitchesEnabled())
        lock_->setRequireBiometricOnConnect(value);
    Q_EMIT changed();
}

void SecuritySettingsViewModel::choosePolicy(int index)
{
    // The index comes from the view, so it is checked at both ends before the conversion to
    // size_t, where -1 would become a huge number.
    if (lock_ && index >= 0 && index < int(kLockPolicies.size()))
        lock_->setPolicy(kLockPolicies[size_t(index)]);
    Q_EMIT changed();
}

void SecuritySettingsViewModel::disableLock()
{
    if (!lock_ || !lock_->hasPin() || disabling_)
        return;
    // Set before the coroutine is called, as that starts running at once and may reach its own
    // reset of the flag before returning.
    disabling_ = true;
    Q_EMIT changed();
    detach(turnOff(QPointer<SecuritySettingsViewModel>(this), lock_), lcLock, "app lock off");
}

QCoro::Task<void> SecuritySettingsViewModel::turnOff(QPointer<SecuritySettingsViewModel> self,
                                                     QPointer<LockProvider> lock)
{
    // The lock is tested again after the wait below, since it too may have gone by then.
    QCoro::Task<bool> removing = lock->removePin();
    const bool removed = co_await removing;
    // Once the digest is gone the lock is off, whatever else was left; a
    // lock that is still on says so (also when the screen has gone), and
    // the switch stays on.
    if (!removed && lock && lock->hasPin())
        Notices::post(&AppLocalizations::lockDisableFailed);
    if (!self)
        co_return;
    // Reset after success and failure alike; the switch then follows hasPin(), so a failed removal
    // can be tried again.
    self->disabling_ = false;
    Q_EMIT self->changed();
}

} // namespace tarvex

#include "moc_SecuritySettingsViewModel.cpp"
