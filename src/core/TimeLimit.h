#pragma once
// Awaiting with a time limit. A wait that bounds a request (a backend call,
// anything that holds a connection or another resource until it ends) takes
// the request's Abort: at the limit the request is asked to stop, and its own
// code sees that as a failure. A wait without one bounds work that cannot be
// stopped from outside (a blocking engine call on its worker, a file being
// written): that work goes on by itself, and callers that must undo it keep
// the future and check it.
// A limit never passes before its time (the timer is precise, not coarse).

#include <QCoroFuture>
#include <QCoroTask>
#include <QCoroTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include "core/Abort.h"

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

namespace detail {
// Resolves to true when `future` finished first, false when `limit` passed first.
template<typename T>
QFuture<bool> raceLimit(QFuture<T> future, std::chrono::milliseconds limit)
{
    struct Race {
        QPromise<bool> promise;
        bool settled = false;
        QFutureWatcher<T> watcher;
        QTimer timer;
        void settle(bool ok)
        {
            if (settled)
                return;
            settled = true;
            timer.stop();
            promise.addResult(ok);
            promise.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    QFuture<bool> result = race->promise.future();
    race->timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a limit never ends before its time.
    race->timer.setTimerType(Qt::PreciseTimer);
    // The lambdas hold the race alive until one of them settles it.
    QObject::connect(&race->watcher, &QFutureWatcherBase::finished, &race->watcher, [race] {
        race->settle(true);
        race->watcher.disconnect();
        race->timer.disconnect();
    });
    QObject::connect(&race->timer, &QTimer::timeout, &race->timer, [race] {
        race->settle(false);
        race->watcher.disconnect();
        race->timer.disconnect();
    });
    race->timer.start(limit);
    race->watcher.setFuture(future);
    return result;
}
} // namespace detail

// Awaits `future` for at most `limit`; nullopt when the limit passed first.
// `abort`, when given, is asked for when the limit passes first: the request
// it stops ends at the limit, not at a later one of its own.
template<typename T>
QCoro::Task<std::optional<T>> awaitWithin(QFuture<T> future, std::chrono::milliseconds limit,
                                          std::shared_ptr<Abort> abort = {})
{
    const bool finished = co_await detail::raceLimit(future, limit);
    if (!finished) {
        if (abort)
            abort->request();
        co_return std::nullopt;
    }
    co_return future.result();
}

// Void flavour: true when finished within the limit.
inline QCoro::Task<bool> awaitWithin(QFuture<void> future, std::chrono::milliseconds limit,
                                     std::shared_ptr<Abort> abort = {})
{
    const bool finished = co_await detail::raceLimit(future, limit);
    if (!finished && abort)
        abort->request();
    co_return finished;
}

// Runs `task` to its end on its own and hands its outcome over as a future,
// so that it can be awaited with a limit and still be watched afterwards.
// A failure of the task becomes the future's exception.
template<typename T>
QFuture<T> toFuture(QCoro::Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    [](QCoro::Task<T> t, std::shared_ptr<QPromise<T>> p) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
            } else {
                // Awaited into a local first (the rule of core/Async.h).
                T value = co_await std::move(t);
                p->addResult(std::move(value));
            }
        } catch (...) {
            p->setException(std::current_exception());
        }
        p->finish();
    }(std::move(task), promise);
    return future;
}

// Awaits a task for at most `limit`; its result is dropped when the limit
// passes first. Without `abort` the task keeps running; with one, the
// request it runs is stopped.
template<typename T>
QCoro::Task<std::optional<T>> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit,
                                          std::shared_ptr<Abort> abort = {})
{
    co_return co_await awaitWithin(toFuture(std::move(task)), limit, std::move(abort));
}

} // namespace tarvex
