#pragma once
// The asynchronous idioms of the client, written once: starting a task
// without waiting for it, sharing one run of an operation among the callers
// that arrive while it is under way, and letting only the newest of several
// loads land.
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
// Await into a named local too, never inside another call's arguments
// (`v.emplace(co_await t)`): GCC 12 mishandles that as well. This is the one
// statement of the rule; other files point here.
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

// The newest of a screen's loads wins: each run() replaces the one still
// pending, and the answer of a replaced load is dropped, however late or
// early it comes. A load's failure reaches its caller only while that load
// is the newest. The replaced load itself is not stopped; it runs to its end
// and nobody hears of it.
//
//   LatestWins<Rows> loads_;   // a member of the screen
//   QCoro::Task<Rows> reading = fetchRows();
//   const std::optional<Rows> rows = co_await loads_.run(std::move(reading));
//   if (!rows)
//       co_return;   // replaced, or the screen is gone: `this` is not touched
//
// run() answers none (false for a load without a value) when a newer load
// started meanwhile, after drop(), and when the helper was destroyed (its
// owner with it), so a caller that gets an answer may use its owner.
//
// A flow of several steps that must stop between them once replaced (a
// speed test, a sign-in attempt with its polls) takes a turn instead, and
// asks it after each wait:
//   const LatestWins<void>::Turn turn = runs_.take();
//   co_await step;
//   if (!turn.current())
//       co_return;   // replaced, dropped, or the owner is gone
template<typename T>
class LatestWins final {
    struct Slot {
        quint64 serial = 0;
        bool pending = false;
    };

public:
    using Outcome = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

    // The newest run, until the next take() or run(), drop(), or the
    // helper's end; it may outlive the helper.
    class Turn {
    public:
        Turn() = default;
        bool current() const { return slot_ && slot_->serial == serial_; }

    private:
        friend class LatestWins;
        Turn(std::shared_ptr<Slot> slot, quint64 serial) : slot_(std::move(slot)), serial_(serial) {}
        std::shared_ptr<Slot> slot_;
        quint64 serial_ = 0;
    };

    LatestWins() = default;
    ~LatestWins() { drop(); }
    Q_DISABLE_COPY_MOVE(LatestWins)

    Turn take()
    {
        slot_->pending = false;
        return Turn(slot_, ++slot_->serial);
    }

    QCoro::Task<Outcome> run(QCoro::Task<T> load)
    {
        // Tasks start at once: the slot is taken before the first wait, while `this` is sure to live.
        std::shared_ptr<Slot> slot = slot_;
        const quint64 mine = ++slot->serial;
        slot->pending = true;
        std::exception_ptr failure;
        Outcome outcome{};
        try {
            if constexpr (std::is_void_v<T>) {
                co_await load;
                outcome = true;
            } else {
                outcome = co_await load;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (slot->serial != mine)
            co_return Outcome{};
        slot->pending = false;
        if (failure)
            std::rethrow_exception(failure);
        co_return outcome;
    }

    // The newest load has not answered yet.
    bool pending() const { return slot_->pending; }
    // The pending load's answer is dropped too; the next run() is the newest.
    void drop()
    {
        ++slot_->serial;
        slot_->pending = false;
    }

private:
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

} // namespace tarvex
