#include "ui/screens/account/AccountViewModel.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/Async.h"
#include "core/TimeLimit.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "platform/Clipboard.h"
#include "support/SupportProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
#include "ui/SignOut.h"
#include "ui/screens/account/AccountFormat.h"
#include "ui/screens/routes/RoutesSupport.h"

#include <memory>

namespace tarvex {

namespace {

constexpr int kSyncedNoticeMs = 2'000;
constexpr int kSyncFailedNoticeMs = 3'000;

void notice(Notices::Text text, int durationMs = Notices::kDefaultDurationMs)
{
    if (auto* n = Notices::instance())
        n->show(std::move(text), durationMs);
}

} // namespace

AccountViewModel::AccountViewModel(QObject* parent)
    : AccountViewModel(Providers{SingletonSlot<AccountProvider>::get(), SingletonSlot<SupportProvider>::get(),
                                 SingletonSlot<LockProvider>::get(), SingletonSlot<TunnelProvider>::get()},
                       Clipboard::instance(), kSignOutDisconnectLimit, parent)
{
}

AccountViewModel::AccountViewModel(Providers providers, Clipboard* clipboard,
                                   std::chrono::milliseconds disconnectLimit, QObject* parent)
    : QObject(parent), account_(providers.account), support_(providers.support), lock_(providers.lock),
      tunnel_(providers.tunnel), clipboard_(clipboard), disconnectLimit_(disconnectLimit)
{
    const auto notify = [this] { Q_EMIT changed(); };
    if (account_)
        connect(account_, &AccountProvider::changed, this, notify);
    if (support_)
        connect(support_, &SupportProvider::changed, this, notify);
    if (lock_)
        connect(lock_, &LockProvider::changed, this, notify);
    if (L10n* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, notify);
}

bool AccountViewModel::signedIn() const
{
    return account_ && account_->session().has_value();
}

QString AccountViewModel::headline() const
{
    return account::headline(account_ ? account_->me() : std::nullopt, routes::messages());
}

QString AccountViewModel::plan() const
{
    return account::planText(account_ ? account_->me() : std::nullopt);
}

QString AccountViewModel::deviceCountText() const
{
    const qint64 count = account_ && account_->me() ? account_->me()->deviceCount : 0;
    return routes::messages().deviceCountLabel(int(count));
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
    if (!showLoginMethods())
        return {};
    return account::summariseMethods(*account_->me(), routes::messages());
}

int AccountViewModel::unreadCount() const
{
    return support_ ? support_->unreadCount() : 0;
}

bool AccountViewModel::canLock() const
{
    return lock_ && lock_->loaded() && lock_->hasPin();
}

void AccountViewModel::copyAccountId()
{
    const QString number = accountNumber();
    if (number.isEmpty())
        return;
    if (clipboard_)
        clipboard_->copy(number);
    notice(&AppLocalizations::copied);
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
    if (syncing_ || !account_)
        co_return;
    QPointer<AccountViewModel> self(this);
    syncing_ = true;
    Q_EMIT changed();
    bool fetched = false;
    try {
        QCoro::Task<bool> syncing = account_->syncConfig();
        fetched = co_await syncing;
    } catch (...) {
        fetched = false;
    }
    if (!self)
        co_return;
    if (fetched)
        notice(&AppLocalizations::syncedJustNow, kSyncedNoticeMs);
    else
        notice(&AppLocalizations::syncFailed, kSyncFailedNoticeMs);
    syncing_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> AccountViewModel::runSignOut()
{
    if (signingOut_)
        co_return;
    QPointer<AccountViewModel> self(this);
    QPointer<AccountProvider> account = account_;
    signingOut_ = true;
    Q_EMIT changed();
    QCoro::Task<void> signingOut = signOutHere(account, tunnel_, disconnectLimit_);
    co_await signingOut;
    if (!self)
        co_return;
    Q_EMIT signedOut();
}

} // namespace tarvex
