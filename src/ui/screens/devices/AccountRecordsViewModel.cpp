#include "ui/screens/devices/AccountRecordsViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/SessionActions.h"
#include "ui/screens/devices/DevicesRules.h"

#include <stdexcept>

namespace tarvex {

namespace {

const AppLocalizations* messages()
{
    auto* l10n = L10n::instance();
    return l10n ? &l10n->messages() : nullptr;
}

QCoro::Task<std::function<void()>> noAccount()
{
    throw std::runtime_error("no account state");
    co_return {};
}

} // namespace

AccountRecordsViewModel::AccountRecordsViewModel(AccountProvider* account, SessionActions* session,
                                                 const Clock& clock, Message emptyText, QObject* parent)
    : QObject(parent), account_(account), session_(session), clock_(clock),
      loads_(state_, lcAccount, "[account] records load",
             [this](std::function<void()> keep) {
                 if (keep)
                     keep();
                 rebuild();
                 return LoadShown::rows(rows_.rowCount());
             },
             [this] {
                 forget();
                 rebuild();
             })
{
    state_.setEmptyText(emptyText);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            rebuild();
            // An open confirmation follows the language too.
            if (const AppLocalizations* m = messages(); m && !askedId_.isEmpty()) {
                for (const DeviceRow& r : rows_.rows()) {
                    if (r.id == askedId_)
                        confirmBody_ = confirmText(r, *m);
                }
            }
            Q_EMIT changed();
        });
}

void AccountRecordsViewModel::reload() { detach(load(), lcAccount, "[account] records load"); }

QCoro::Task<void> AccountRecordsViewModel::load()
{
    QCoro::Task<std::function<void()>> reading = account_ ? fetch(*account_) : noAccount();
    QCoro::Task<LoadOutcome> loading = loads_.run(std::move(reading));
    co_await loading;
}

void AccountRecordsViewModel::rebuild()
{
    const AppLocalizations* m = messages();
    rows_.setRows(m ? buildRows(*m, clock_.wallMs()) : QList<DeviceRow>{});
}

void AccountRecordsViewModel::ask(int row)
{
    const AppLocalizations* m = messages();
    if (row < 0 || row >= rows_.rowCount() || !m)
        return;
    const DeviceRow& r = rows_.rows().at(row);
    askedId_ = r.id;
    confirmBody_ = confirmText(r, *m);
    Q_EMIT changed();
    Q_EMIT confirmationRequested();
}

void AccountRecordsViewModel::confirm()
{
    const QString id = std::exchange(askedId_, QString());
    if (id.isEmpty())
        return;
    detach(drop(id), lcAccount, "[account] record removal");
}

void AccountRecordsViewModel::cancel() { askedId_.clear(); }

QCoro::Task<void> AccountRecordsViewModel::drop(QString id)
{
    QPointer<AccountRecordsViewModel> self(this);
    QPointer<AccountProvider> account = account_;
    QPointer<SessionActions> session = session_;
    // The outcome is told even when the screen went meanwhile (a refused
    // removal must reach the user): both notices are picked before the wait.
    const Accessor removedText = outcomeMessage(true);
    const Accessor refusedText = outcomeMessage(false);
    bool removed = false;
    try {
        if (account)
            removed = co_await remove(*account, id);
    } catch (const std::exception& e) {
        qCInfo(lcAccount).noquote() << "[account] record removal failed:" << e.what();
    } catch (...) {
        qCInfo(lcAccount).noquote() << "[account] record removal failed";
    }
    // A message, not its text of now: the notice reads in the language
    // shown while it shows.
    if (messages())
        Notices::post(Notices::Text(removed ? removedText : refusedText));
    // Whatever the answer, this client's own session may be what went: it
    // ends whether the screen is still there or not.
    if (account) {
        QCoro::Task<bool> asking = account->sessionRefused();
        if (co_await asking) {
            if (session) {
                QCoro::Task<void> signingOut = session->signOut();
                co_await signingOut;
            }
            if (self)
                Q_EMIT self->dropped(removed);
            co_return;
        }
    }
    if (!self)
        co_return;
    // The list as the backend now has it, whatever the answer was.
    co_await self->load();
    if (self)
        Q_EMIT self->dropped(removed);
}

} // namespace tarvex

#include "moc_AccountRecordsViewModel.cpp"
