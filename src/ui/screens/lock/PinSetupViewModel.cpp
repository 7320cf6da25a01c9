#include "ui/screens/lock/PinSetupViewModel.h"

#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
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
        Q_EMIT confirmationCleared();
        return;
    }
    done_ = true;
    const bool stored = lock_ && lock_->setPin(first_);
    if (!stored) {
        // The store refused: the set-up stays, with both entries, and Save
        // tries again.
        done_ = false;
        qCWarning(lcPinSetup) << "the PIN could not be stored";
        Notices::post(&AppLocalizations::lockPinSaveFailed);
        return;
    }
    first_.clear();
    Notices::post(changing_ ? &AppLocalizations::lockPinChanged : &AppLocalizations::lockPinSetSuccess, kNoticeMs);
    Q_EMIT finished();
}

} // namespace tarvex

#include "moc_PinSetupViewModel.cpp"
