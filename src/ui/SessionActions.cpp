#include "ui/SessionActions.h"

#include "account/AccountProvider.h"
#include "core/TimeLimit.h"
#include "l10n/AppLocalizations.h"
#include "lock/LockProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/Messages.h"

#include <QCoroFuture>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>

#include <functional>
#include <memory>
#include <utility>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcSession, "tarvex.ui.session")

bool tunnelUp(const TunnelProvider& tunnel)
{
    return tunnel.state() == TunnelState::Connected || tunnel.state() == TunnelState::Connecting;
}

// The step's end as a future, so that it can be awaited with a limit; a
// failure of the step is logged and swallowed.
QFuture<void> endOfStep(QCoro::Task<void> step, const char* what)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    [](QCoro::Task<void> s, std::shared_ptr<QPromise<void>> p, const char* what) -> QCoro::Task<void> {
        try {
            co_await std::move(s);
        } catch (const std::exception& e) {
            qCInfo(lcSession).noquote() << what << "failed:" << e.what();
        } catch (...) {
            qCInfo(lcSession).noquote() << what << "failed";
        }
        p->finish();
    }(std::move(step), promise, what);
    return future;
}

// Waits for the step at most `limit`; a step that outlives it goes on by itself.
QCoro::Task<void> boundedStep(QCoro::Task<void> step, std::chrono::milliseconds limit, const char* what)
{
    QFuture<void> ending = endOfStep(std::move(step), what);
    QCoro::Task<bool> waiting = awaitWithin(ending, limit);
    if (!co_await waiting)
        qCInfo(lcSession).noquote() << what << "goes on past" << limit.count() << "ms, not waited for";
}

// A refresh of the configuration, bounded like the other steps: false when
// it failed or did not end in time.
QCoro::Task<bool> boundedSync(QCoro::Task<bool> sync, std::chrono::milliseconds limit)
{
    QFuture<bool> syncing = toFuture(std::move(sync));
    QCoro::Task<std::optional<bool>> waiting = awaitWithin(syncing, limit);
    std::optional<bool> synced;
    try {
        synced = co_await waiting;
    } catch (const std::exception& e) {
        qCInfo(lcSession).noquote() << "location: refresh failed:" << e.what();
    }
    if (!synced)
        qCInfo(lcSession).noquote() << "location: refresh goes on past" << limit.count() << "ms, not waited for";
    co_return synced.value_or(false);
}

} // namespace

SessionActions::SessionActions(AccountProvider* account, TunnelProvider* tunnel, LockProvider* lock, Limits limits,
                               QObject* parent)
    : QObject(parent), account_(account), tunnel_(tunnel), lock_(lock), limits_(limits)
{
}

SessionActions::SessionActions(AccountProvider* account, TunnelProvider* tunnel, LockProvider* lock,
                               QObject* parent)
    : SessionActions(account, tunnel, lock, Limits(), parent)
{
}

SessionActions::~SessionActions() = default;

SessionActions* SessionActions::instance() { return SingletonSlot<SessionActions>::get(); }

void SessionActions::setFlag(bool& flag, bool on)
{
    if (flag == on)
        return;
    flag = on;
    Q_EMIT changed();
}

QCoro::Task<void> SessionActions::signOut()
{
    QCoro::Task<void> ending = endSession(SessionEndReason::User);
    co_await ending;
}

QCoro::Task<void> SessionActions::resetForgottenPin()
{
    // Read after the last waited step, so a reset that joins a sign-out
    // under way still removes the PIN.
    removePin_ = true;
    QCoro::Task<void> ending = endSession(SessionEndReason::LockReset);
    co_await ending;
}

QCoro::Task<void> SessionActions::endSession(SessionEndReason reason)
{
    std::function<QCoro::Task<void>()> start = [this, reason] { return endSteps(reason); };
    QCoro::Task<void> joined = signingOutFlight_.run(std::move(start));
    co_await joined;
}

QCoro::Task<void> SessionActions::endSteps(SessionEndReason reason)
{
    QPointer<SessionActions> self(this);
    // Taken before the first step: the objects stay those of this sign-out.
    QPointer<AccountProvider> account = account_;
    QPointer<TunnelProvider> tunnel = tunnel_;
    const std::chrono::milliseconds limit = limits_.disconnect;
    qCInfo(lcSession) << "the session ends:" << int(reason);
    setFlag(signingOut_, true);

    // 1. The account's own work stops, before anything of it is taken away.
    Q_EMIT sessionEnding(reason);

    // 2. The tunnel stops (under the lock only when it runs or is starting,
    //    as the forgotten-PIN road always did).
    if (tunnel && (reason != SessionEndReason::LockReset || tunnelUp(*tunnel))) {
        QCoro::Task<void> stopping = boundedStep(tunnel->disconnect(), limit, "sign-out: disconnect");
        co_await stopping;
    }
    // 3. The server list empties, and is on disk empty before the session goes.
    if (tunnel) {
        QCoro::Task<void> resetting =
            boundedStep(tunnel->resetAccountState(), limit, "sign-out: tunnel account reset");
        co_await resetting;
    }
    if (tunnel) {
        QFuture<void> stored = tunnel->whenStored();
        QCoro::Task<bool> storing = awaitWithin(stored, limit);
        if (!co_await storing)
            qCInfo(lcSession) << "sign-out: the emptied server list is still being written";
    }
    if (!self)
        co_return;

    // 4. What the account left goes.
    Q_EMIT accountLeft(reason);

    // 5. The session closes (what it still had under way stops) and is
    //    forgotten: the gate shows the sign-in screen.
    // 6. The backend it talked to is told afterwards, with the refresh token
    //    it holds now (a refresh during the waits above rotated it), without
    //    being waited for.
    if (account) {
        std::shared_ptr<SessionScope> ended = account->forgetSession();
        account->tellBackendSignedOut(std::move(ended));
    }
    if (!self)
        co_return;
    if (std::exchange(removePin_, false) && lock_ && !lock_->reset())
        qCWarning(lcSession) << "the app lock was not removed completely";
    setFlag(signingOut_, false);
}

QCoro::Task<void> SessionActions::chooseLocation(LocationSelection selection, QString label)
{
    if (!account_)
        co_return;
    account_->setLocationSelection(std::move(selection));
    std::function<QCoro::Task<void>()> start = [this] { return reconnectSteps(); };
    if (reconnectFlight_.running()) {
        // The pass under way may have refreshed before this choice: one more follows it.
        choiceSinceRefresh_ = true;
        QCoro::Task<void> joined = reconnectFlight_.run(std::move(start));
        co_await joined;
        co_return;
    }
    if (!tunnel_ || !tunnelUp(*tunnel_)) {
        Notices::post([label](const AppLocalizations& m) { return m.rtAppliesOnConnect(label); }, limits_.noticeMs);
        co_return;
    }
    QCoro::Task<void> reconnecting = reconnectFlight_.run(std::move(start));
    co_await reconnecting;
}

QCoro::Task<void> SessionActions::reconnectSteps()
{
    QPointer<SessionActions> self(this);
    QPointer<AccountProvider> account = account_;
    QPointer<TunnelProvider> tunnel = tunnel_;
    const std::chrono::milliseconds limit = limits_.reconnectStep;
    // What the user wanted when the location was chosen, and under which session.
    const TunnelProvider::Wish begun = tunnel ? tunnel->wish() : TunnelProvider::Wish{};
    const std::weak_ptr<SessionScope> scope = account ? account->scope() : std::weak_ptr<SessionScope>();
    std::function<bool()> sameSession = [account, scope] { return account && account->isCurrent(scope); };
    setFlag(applyingLocation_, true);
    do {
        choiceSinceRefresh_ = false;
        bool refreshed = true;
        if (account) {
            QCoro::Task<bool> refreshing = boundedSync(account->syncConfig(), limit);
            refreshed = co_await refreshing;
        }
        if (!self)
            co_return;
        // The user stopped the tunnel, or the session ended, during the refresh: nothing more.
        if (!tunnel || !tunnel->stillWished(begun) || !sameSession())
            break;
        // The new location's configuration did not come: the tunnel stays
        // where it runs, and the user hears why the choice did not apply.
        if (!refreshed) {
            qCInfo(lcSession) << "location: the configuration refresh failed; the tunnel is not restarted";
            Notices::post([](const AppLocalizations& m) { return m.syncFailed(); });
            break;
        }
        QFuture<bool> restarting = toFuture(tunnel->restart(begun, {}, sameSession));
        QCoro::Task<std::optional<bool>> waiting = awaitWithin(restarting, 2 * limit);
        const std::optional<bool> restarted = co_await waiting;
        if (!self)
            co_return;
        if (!restarted)
            qCInfo(lcSession) << "location: restart goes on past" << 2 * limit.count() << "ms, not waited for";
        else if (!*restarted)
            break;
    } while (tunnel && choiceSinceRefresh_);
    setFlag(applyingLocation_, false);
}

} // namespace tarvex

#include "moc_SessionActions.cpp"
