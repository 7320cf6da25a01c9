#pragma once
// Runs one blocking call on a short-lived thread of its own; and lets go of a
// large value on a pool thread (below).
//
// A hung call only ever holds its own thread: no pool is starved and the
// process can still exit (the thread is detached). The result arrives as a
// QFuture that QCoro can await on the calling thread.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace tarvex {

template<typename F>
auto runOnWorker(F&& call) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    auto promise = std::make_shared<QPromise<R>>();
    promise->start();
    QFuture<R> future = promise->future();
    std::thread([promise, fn = std::forward<F>(call)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
            } else {
                promise->addResult(fn());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    }).detach();
    return future;
}

// Lets go of `value` on a pool thread: freeing thousands of strings and
// JSON values is work the UI thread need not wait for. Only for values that
// any thread may destroy, that nothing else uses, and whose destruction
// touches nothing but their own memory.
template<typename T>
void releaseOnWorker(T value)
{
    // Not a thread of its own: freeing never hangs, and starting a thread
    // would cost the UI thread about as much as it saves.
    QThreadPool::globalInstance()->start([gone = std::make_shared<T>(std::move(value))]() mutable { gone.reset(); });
}

} // namespace tarvex
