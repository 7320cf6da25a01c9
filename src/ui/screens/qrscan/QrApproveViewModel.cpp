/*
 * Carries an approval from the button to its outcome. approve() starts a detached coroutine that
 * moves stage_ from Idle through Gate to Busy, and back to Idle when the user is not confirmed or
 * the request fails. The view model can be destroyed while the coroutine waits, so the coroutine
 * works on its own copies and checks self after waiting. stage_ also guards the entry points:
 * approve() needs Idle, and cancel() is refused during Busy.
 */
#include "ui/screens/qrscan/QrApproveViewModel.h"

#include "account/AccountOperations.h"
#include "account/Log.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "account/AccountProvider.h"
#include "ui/screens/lock/LocalAuthGate.h"
#include "ui/screens/qrscan/QrApproveRules.h"

#include <QCoroTask>

namespace tarvex {

struct QrApproveFlows {
    static QCoro::Task<void> approve(QPointer<QrApproveViewModel> self)
    {
        // Copied before the first wait: a nonce set while the user authenticates does not change
        // which one is approved.
        QPointer<LocalAuthGate> gate = self->gate_;
        AccountRef<AccountOperations> account = self->account_;
        const QString nonce = self->nonce_;
        self->error_ = {};
        self->setStage(QrApproveViewModel::Stage::Gate);

        QString reason;
        if (auto* l10n = L10n::instance())
            reason = l10n->messages().qrApproveLoginTitle();
        // Without a gate this stays false, so nothing is approved unless the user was asked.
        bool confirmed = false;
        if (gate) {
            QCoro::Task<bool> asking = gate->authenticate(reason, self.data());
            confirmed = co_await asking;
        }
        if (!self)
            co_return;
        if (!confirmed) {
            self->setStage(QrApproveViewModel::Stage::Idle);
            co_return;
        }

        self->setStage(QrApproveViewModel::Stage::Busy);
        bool approved = false;
        std::exception_ptr failure;
        // With no account the request is skipped and failure stays null, which gives the same
        // message as an answer of false.
        if (account) {
            try {
                QCoro::Task<bool> approving = account->approveQrLogin(QString::fromLatin1(kQrApproverDeviceLabel), nonce);
                approved = co_await approving;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // The outcome is told wherever the user is, also when the screen was
        // left while it was on its way: a failure that only the gone screen
        // would show leaves the user believing the other device got in.
        if (approved)
            Notices::post(&AppLocalizations::qrApproveSuccess);
        // Worked out before self is checked, because both the notice and the screen use it.
        const Message refusal = approved ? Message() : qrApproveFailureMessage(failure);
        if (!self) {
            if (!approved) {
                Notices::Text text = [refusal](const AppLocalizations& messages) { return refusal.text(messages); };
                Notices::post(std::move(text));
            }
            co_return;
        }
        if (approved) {
            // stage_ stays Busy after a success, so a further approve() does nothing while the
            // screen leaves.
            Q_EMIT self->finished(true);
            co_return;
        }
        // Set before setStage, whose changed() then announces the error and the stage together.
        self->error_ = refusal;
        self->setStage(QrApproveViewModel::Stage::Idle);
    }
};

QrApproveViewModel::QrApproveViewModel(QObject* parent)
    : QrApproveViewModel(SingletonSlot<AccountProvider>::get(), LocalAuthGate::instance(), parent)
{
}

QrApproveViewModel::QrApproveViewModel(AccountOperations* account, LocalAuthGate* gate, QObject* parent)
    : QObject(parent), account_(account), gate_(gate)
{
    // The error text is built on each read, so a language change only has to make the bindings
    // read again.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &QrApproveViewModel::changed);
}

void QrApproveViewModel::setNonce(const QString& nonce)
{
    if (nonce == nonce_)
        return;
    nonce_ = nonce;
    Q_EMIT changed();
}

QString QrApproveViewModel::errorText() const
{
    return error_.text();
}

void QrApproveViewModel::approve()
{
    if (stage_ != Stage::Idle || nonce_.isEmpty())
        return;
    detach(QrApproveFlows::approve(this), lcAccount, "[account] QR approval");
}

void QrApproveViewModel::cancel()
{
    if (stage_ == Stage::Busy)
        return;
    // The screen is told to leave right after this, without waiting for the coroutine to end.
    if (stage_ == Stage::Gate && gate_)
        gate_->cancel();
    Q_EMIT finished(false);
}

void QrApproveViewModel::setStage(Stage stage)
{
    stage_ = stage;
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_QrApproveViewModel.cpp"
