/*
 * Walks the user through entering a PIN twice and then stores it. next() accepts the first entry
 * and moves step_ from 0 to 1, and confirm() compares the second with it and starts store(). The
 * texts are chosen from step_ and error_ at each read, so a language change needs only changed().
 * done_ is set from Save until the store refuses; after a success it stays set, so the finished
 * set-up cannot save again.
 */
#include "ui/screens/lock/PinSetupViewModel.h"

#include "l10n/L10n.h"
#include "core/Async.h"
#include "lock/LockProvider.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/lock/LockRules.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {
Q_LOGGING_CATEGORY(lcPinSetup, "tarvex.ui.lock.setup")
} // namespace

PinSetupViewModel::PinSetupViewModel(QObject* parent) : PinSetupViewModel(SingletonSlot<LockProvider>::get(), parent) {}

PinSetupViewModel::PinSetupViewModel(LockProvider* lock, QObject* parent) : QObject(parent), lock_(lock)
{
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &PinSetupViewModel::changed);
}

void PinSetupViewModel::setChanging(bool value)
{
    // Without this test, writing the same value would send changed() and make every bound text be
    // read again.
    if (changing_ == value)
        return;
    changing_ = value;
    Q_EMIT changed();
}

QString PinSetupViewModel::title() const
{
    const AppLocalizations& m = currentMessages();
    return step_ == 0 ? m.lockPinSetTitle() : m.lockPinConfirmTitle();
}

QString PinSetupViewModel::hint() const
{
    const AppLocalizations& m = currentMessages();
    return step_ == 0 ? m.lockPinSetHint() : m.lockPinConfirmHint();
}

QString PinSetupViewModel::buttonText() const
{
    const AppLocalizations& m = currentMessages();
    return step_ == 0 ? m.lockPinNext() : m.save();
}

QString PinSetupViewModel::errorText() const
{
    const AppLocalizations& m = currentMessages();
    switch (error_) {
    case Error::None:
        return {};
    case Error::Format:
        return m.lockPinFormatError();
    case Error::Mismatch:
        return m.lockPinConfirmMismatch();
    }
    return {};
}

void PinSetupViewModel::next(const QString& first)
{
    if (step_ != 0)
        return;
    // A refused entry such as "123" leaves step_ at 0 and first_ untouched; "1234" goes on to the
    // confirmation.
    if (lockui::checkFirstEntry(first) != lockui::SetupError::None) {
        error_ = Error::Format;
        Q_EMIT changed();
        return;
    }
    first_ = first;
    step_ = 1;
    error_ = Error::None;
    Q_EMIT changed();
}

void PinSetupViewModel::confirm(const QString& confirmation)
{
    if (step_ != 1 || done_)
        return;
    if (lockui::checkConfirmation(first_, confirmation) != lockui::SetupError::None) {
        error_ = Error::Mismatch;
        Q_EMIT changed();
        // Sent after changed(), so the mismatch text is already in place when the view is told to
        // empty the field.
        Q_EMIT confirmationCleared();
        return;
    }
    // With no lock the step and first_ stay as they are and done_ is still false, so Save can be
    // pressed again.
    if (!lock_) {
        Notices::post(&AppLocalizations::lockPinSaveFailed);
        return;
    }
    // Busy until the PIN is on disk; a second Save meanwhile does nothing.
    done_ = true;
    Q_EMIT changed();
    // done_ has to be set before this call: the coroutine starts running at once, and a refusal
    // that came without suspending would otherwise have its reset overwritten. The PIN and
    // changing_ go in as copies, so the notice follows the value at the time of Save.
    detach(store(QPointer<PinSetupViewModel>(this), lock_, first_, changing_), lcPinSetup, "PIN store");
}

// Static and given a QPointer, because the screen may be destroyed during the wait; self is tested
// after it and before its members are used.
QCoro::Task<void> PinSetupViewModel::store(QPointer<PinSetupViewModel> self, QPointer<LockProvider> lock, QString pin,
                                           bool changing)
{
    QCoro::Task<bool> setting = lock->setPin(std::move(pin));
    const bool stored = co_await setting;
    // The outcome is the user's also when the screen has gone meanwhile.
    if (!stored) {
        qCWarning(lcPinSetup) << "the PIN could not be stored";
        Notices::post(&AppLocalizations::lockPinSaveFailed);
    } else {
        Notices::post(changing ? &AppLocalizations::lockPinChanged : &AppLocalizations::lockPinSetSuccess, kNoticeMs);
    }
    if (!self)
        co_return;
    if (!stored) {
        // The store refused: the set-up stays, with both entries, and Save
        // tries again.
        self->done_ = false;
        Q_EMIT self->changed();
        co_return;
    }
    // The kept entry is emptied before finished() is sent, as a listener may remove the screen in
    // answer to it.
    self->first_.clear();
    Q_EMIT self->finished();
}

} // namespace tarvex

#include "moc_PinSetupViewModel.cpp"
