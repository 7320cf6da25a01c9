#include "ui/SignOut.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "core/TimeLimit.h"
#include "tunnel/TunnelProvider.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace tarvex {

namespace {

// The task's end as a future, so that it can be awaited with a limit; a
// failure of the task is swallowed (logged).
QFuture<void> endOf(QCoro::Task<void> task, const char* what)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    [](QCoro::Task<void> t, std::shared_ptr<QPromise<void>> p, const char* what) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qCInfo(lcAccount).noquote() << "[account] sign-out:" << what << "failed:" << e.what();
        } catch (...) {
            qCInfo(lcAccount).noquote() << "[account] sign-out:" << what << "failed";
        }
        p->finish();
    }(std::move(task), promise, what);
    return future;
}

} // namespace

QCoro::Task<void> signOutHere(QPointer<AccountProvider> account, QPointer<TunnelProvider> tunnel,
                              std::chrono::milliseconds disconnectLimit)
{
    if (tunnel) {
        QFuture<void> stopping = endOf(tunnel->disconnect(), "disconnect");
        QCoro::Task<bool> waiting = awaitWithin(stopping, disconnectLimit);
        co_await waiting;
        if (tunnel) {
            QFuture<void> resetting = endOf(tunnel->resetAccountState(), "tunnel account reset");
            QCoro::Task<bool> waitingReset = awaitWithin(resetting, disconnectLimit);
            co_await waitingReset;
        }
    }
    // Forgetting the session locally cannot fail; the backend is told
    // afterwards without being waited for.
    if (account)
        account->logout();
}

} // namespace tarvex
