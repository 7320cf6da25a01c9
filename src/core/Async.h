#pragma once
// The two asynchronous idioms of the client, written once: starting a task
// without waiting for it, and sharing one run of an operation among the
// callers that arrive while it is under way.
//
// The compiler rule that every coroutine here and elsewhere follows
// (GCC 12 with QCoro 0.8, measured): a capturing closure created inside a
// co_await expression is destroyed twice. Build lambdas and std::functions
// in a named local first, make the task in a statement of its own, then
// await it:
//   std::function<QCoro::Task<Json>(QString)> call = [svc](QString t) { return svc->getPolicy(t); };
//   QCoro::Task<Json> task = account.withAccessToken<Json>(std::move(call));
//   const Json policy = co_await task;
// Other temporaries (a QString, a request value, an awaited QFuture) are fine.
//
// UI thread only.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarvex {

// A logging category as Q_DECLARE_LOGGING_CATEGORY declares it (lcAccount, ...).
using LogCategory = const QLoggingCategory& (*)();

namespace detail {
void logDetachedFailure(LogCategory category, const char* what, std::exception_ptr failure);
} // namespace detail

// Starts `task` without waiting for it. It runs to its end on its own; a
// failure is logged under `category` as "<what> failed: <failure>", never
// dropped silently. A value it gives is dropped.
template<typename T>
void detach(QCoro::Task<T> task, LogCategory category, const char* what)
{
    [](QCoro::Task<T> t, LogCategory c, const char* w) -> QCoro::Task<void> {
        try {
            co_await t;
        } catch (...) {
            detail::logDetachedFailure(c, w, std::current_exception());
        }
    }(std::move(task), category, what);
}

// One run of an operation shared by every caller that arrives while it is
// under way: they all get its outcome, value or failure. The run itself is
// started by the first caller and goes on even when every caller has gone.
// forget() lets the next caller start a new run (when the session changes);
// the callers already waiting still get the outcome of the old one.
//
// The helper may be destroyed while a run is under way: the run then ends on
// its own and its waiting callers still get its outcome.
template<typename T>
class SingleFlight final {
public:
    SingleFlight() = default;
    Q_DISABLE_COPY_MOVE(SingleFlight)

    // Joins the run under way, or starts `start()` as a new one.
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start)
    {
        QFuture<T> outcome = slot_->current ? *slot_->current : begin(std::move(start));
        if constexpr (std::is_void_v<T>) {
            co_await outcome;
        } else {
            co_return co_await outcome;
        }
    }

    bool running() const { return slot_->current.has_value(); }
    // The outcome of the run under way, to wait for its end without joining.
    std::optional<QFuture<T>> current() const { return slot_->current; }
    void forget() { slot_->current.reset(); ++slot_->serial; }

private:
    struct Slot {
        std::optional<QFuture<T>> current;
        quint64 serial = 0;
    };

    QFuture<T> begin(std::function<QCoro::Task<T>()> start)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        QFuture<T> outcome = promise->future();
        const quint64 serial = ++slot_->serial;
        slot_->current = outcome;
        QCoro::Task<T> work = start();
        [](QCoro::Task<T> w, std::shared_ptr<QPromise<T>> p, std::shared_ptr<Slot> slot,
           quint64 id) -> QCoro::Task<void> {
            std::exception_ptr failure;
            std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await w;
                    value = true;
                } else {
                    value = co_await w;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // Callers that come after this point start a run of their own.
            if (slot->serial == id)
                slot->current.reset();
            if (failure)
                p->setException(failure);
            else if constexpr (!std::is_void_v<T>)
                p->addResult(std::move(*value));
            p->finish();
        }(std::move(work), promise, slot_, serial);
        return outcome;
    }

    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

} // namespace tarvex
