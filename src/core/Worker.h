#pragma once
// Runs one blocking call on a short-lived thread of its own; and lets go of a
// large value on a pool thread (below).
//
// A hung call only ever holds its own thread: no pool is starved and the
// process can still exit (nobody joins the thread; see core/DetachedThread.h).
// The result arrives as a QFuture that QCoro can await on the calling thread.

#include "core/DetachedThread.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace tarvex {

namespace detail {

// A call and the future it settles, for a worker thread: run() makes the
// call and keeps its value (or the exception it threw); finish() then lets
// the future's waiters go. A pool that reuses its threads puts the thread
// back between the two, so that a caller who saw the future finish finds it
// idle.
template<typename F>
class PromisedCall {
public:
    using Result = std::invoke_result_t<std::decay_t<F>>;

    explicit PromisedCall(F&& call)
        : promise_(std::make_shared<QPromise<Result>>()), fn_(std::forward<F>(call))
    {
        promise_->start();
    }

    QFuture<Result> future() const { return promise_->future(); }

    void run()
    {
        try {
            if constexpr (std::is_void_v<Result>) {
                fn_();
            } else {
                promise_->addResult(fn_());
            }
        } catch (...) {
            promise_->setException(std::current_exception());
        }
    }
    void finish() { promise_->finish(); }

private:
    std::shared_ptr<QPromise<Result>> promise_;
    std::decay_t<F> fn_;
};

} // namespace detail

template<typename F>
auto runOnWorker(F&& call) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
{
    detail::PromisedCall<F> job(std::forward<F>(call));
    auto future = job.future();
    startDetachedThread([job = std::move(job)]() mutable {
        job.run();
        job.finish();
    });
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
