/*
 * Gives the account tab its values and runs its actions. Apart from two flags for a running sync
 * and sign-out, nothing is cached: the getters read the account, support, lock and session objects
 * at each call, and a change in one of them or in the language is passed on as the single
 * changed() signal. Objects that are absent count as signed out, empty or zero. syncNow() and
 * signOut() start the coroutines runSync() and runSignOut() without waiting, and those look after
 * the flags.
 */
#include "ui/screens/account/AccountViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "platform/Clipboard.h"
#include "support/SupportProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/SessionActions.h"
#include "ui/screens/account/AccountFormat.h"
#include "ui/Messages.h"

#include <memory>

namespace tarvex {

namespace {

constexpr int kSyncedNoticeMs = 2'000;
constexpr int kSyncFailedNoticeMs = 3'000;

} // namespace

AccountViewModel::AccountViewModel(QObject* parent)
    : AccountViewModel(Providers{SingletonSlot<AccountProvider>::get(), SingletonSlot<SupportProvider>::get(),
                                 SingletonSlot<LockProvider>::get(), SessionActions::instance()},
                       Clipboard::instance(), parent)
{
}

AccountViewModel::AccountViewModel(Providers providers, Clipboard* clipboard, QObject* parent)
    : QObject(parent), account_(providers.account), support_(providers.support), lock_(providers.lock),
      session_(providers.session), clipboard_(clipboard)
{
    // One signal serves all properties, so a change in one source makes the view read every value
    // again.
    const auto notify = [this] { Q_EMIT changed(); };
    if (account_)
        connect(account_, &AccountProvider::changed, this, notify);
    if (support_)
        connect(support_, &SupportProvider::changed, this, notify);
    if (lock_)
        connect(lock_, &LockProvider::changed, this, notify);
    if (session_)
        connect(session_, &SessionActions::changed, this, notify);
    if (L10n* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, notify);
}

bool AccountViewModel::signedIn() const
{
    return account_ && account_->session().has_value();
}

QString AccountViewModel::headline() const
{
    return account::headline(account_ ? account_->me() : std::nullopt, currentMessages());
}

QString AccountViewModel::plan() const
{
    return account::planText(account_ ? account_->me() : std::nullopt);
}

QString AccountViewModel::deviceCountText() const
{
    // Zero until a profile is loaded, so the label then reads the same as for an account without
    // devices.
    const qint64 count = account_ && account_->me() ? account_->me()->deviceCount : 0;
    return currentMessages().deviceCountLabel(int(count));
}

QString AccountViewModel::accountNumber() const
{
    return account_ && account_->me() ? account_->me()->accountNumber : QString();
}

bool AccountViewModel::showLoginMethods() const
{
    return account::hasLoginMethods(account_ ? account_->me() : std::nullopt);
}

QString AccountViewModel::loginMethodsSummary() const
{
    // Also guards the dereference below: a true answer means that both account_ and a loaded
    // profile are there.
    if (!showLoginMethods())
        return {};
    return account::summariseMethods(*account_->me(), currentMessages());
}

int AccountViewModel::unreadCount() const
{
    return support_ ? support_->unreadCount() : 0;
}

bool AccountViewModel::canLock() const
{
    // A PIN counts only once the lock state is loaded; until then the answer is false, and
    // lockNow() does nothing.
    return lock_ && lock_->loaded() && lock_->hasPin();
}

void AccountViewModel::copyAccountId()
{
    const QString number = accountNumber();
    if (number.isEmpty())
        return;
    if (clipboard_)
        clipboard_->copy(number);
    Notices::post(&AppLocalizations::copied, this);
}

void AccountViewModel::lockNow()
{
    if (canLock())
        lock_->lockNow();
}

void AccountViewModel::ticketsClosed()
{
    if (support_)
        support_->refresh();
}

void AccountViewModel::syncNow()
{
    detach(runSync(), lcAccount, "[account] sync");
}

void AccountViewModel::signOut()
{
    detach(runSignOut(), lcAccount, "[account] sign-out");
}

QCoro::Task<void> AccountViewModel::runSync()
{
    // A second call during a sync ends here without a notice of its own; the running one reports
    // for both.
    if (syncing_ || !account_)
        co_return;
    // The view model can be destroyed while the coroutine waits, so members are touched after the
    // wait only when this pointer still holds.
    QPointer<AccountViewModel> self(this);
    syncing_ = true;
    Q_EMIT changed();
    bool fetched = false;
    try {
        QCoro::Task<bool> syncing = account_->syncConfig();
        fetched = co_await syncing;
    } catch (...) {
        // An exception and a plain false answer end in the same "sync failed" notice. The flag is
        // a local of the coroutine, so setting it is valid even when the view model is gone.
        fetched = false;
    }
    if (!self)
        co_return;
    if (fetched)
        Notices::post(&AppLocalizations::syncedJustNow, this, kSyncedNoticeMs);
    else
        Notices::post(&AppLocalizations::syncFailed, this, kSyncFailedNoticeMs);
    syncing_ = false;
    Q_EMIT changed();
}

// True also while a sign-out started elsewhere runs in the session object, which this view model's
// own flag would not show.
bool AccountViewModel::signingOut() const { return signingOut_ || (session_ && session_->signingOut()); }

QCoro::Task<void> AccountViewModel::runSignOut()
{
    if (signingOut_ || !session_)
        co_return;
    QPointer<AccountViewModel> self(this);
    signingOut_ = true;
    Q_EMIT changed();
    QCoro::Task<void> signingOut = session_->signOut();
    co_await signingOut;
    // When the tab is gone there is nobody to tell; the sign-out itself has already ended by here.
    if (!self)
        co_return;
    Q_EMIT signedOut();
}

} // namespace tarvex

#include "moc_AccountViewModel.cpp"
