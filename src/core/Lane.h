#pragma once
// A lane: the calls that change one thing run one after another, in the
// order they were asked for, so that what they change ends with the last of
// them. Each call waits for the end of the one queued before it.
//
//   Lane killSwitch_;
//   std::function<QCoro::Task<void>()> send = [this] { return sendKillSwitch(); };
//   QCoro::Task<bool> turn = killSwitch_.runLatest(std::move(send));
//   if (!co_await turn)
//       co_return;   // replaced while it waited, or the lane is gone
//
// run() queues behind everything before it. runLatest() is for a call whose
// only meaning is "make it so": one of them still waiting for its turn is
// replaced by the next (it answers false and never runs), so at most one
// waits behind the running call. A call that must not hold the lane for
// ever bounds its own wait (awaitWithin) and ends; what its work does when
// it finally returns is its owner's to reconcile.
//
// A failure of the work goes to its caller and ends its turn. The lane may
// be destroyed while calls wait: they then answer false without running.
//
// UI thread only; the rule at the top of core/Async.h applies.

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

namespace tarvex {

class Lane final {
public:
    Lane() = default;
    ~Lane() { slot_->alive = false; }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Runs `work` once every call queued before it has ended. True when it ran.
    QCoro::Task<bool> run(std::function<QCoro::Task<void>()> work) { return enter(std::move(work), false); }
    // The same, replacing a runLatest() call that still waits for its turn.
    QCoro::Task<bool> runLatest(std::function<QCoro::Task<void>()> work) { return enter(std::move(work), true); }

    // A call runs or waits.
    bool busy() const { return slot_->queued > 0; }

private:
    struct Slot {
        std::optional<QFuture<void>> tail;
        quint64 serial = 0;
        quint64 latestWaiting = 0;
        int queued = 0;
        bool alive = true;
    };

    QCoro::Task<bool> enter(std::function<QCoro::Task<void>()> work, bool latest)
    {
        // Taken before the first wait, while `this` is sure to live.
        std::shared_ptr<Slot> slot = slot_;
        const quint64 mine = ++slot->serial;
        if (latest)
            slot->latestWaiting = mine;
        const std::optional<QFuture<void>> before = slot->tail;
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        slot->tail = turn->future();
        ++slot->queued;
        struct EndOfTurn {
            std::shared_ptr<QPromise<void>> turn;
            std::shared_ptr<Slot> slot;
            ~EndOfTurn()
            {
                --slot->queued;
                turn->finish();
            }
        } endOfTurn{turn, slot};
        if (before) {
            QFuture<void> previous = *before;
            co_await previous;
        }
        if (!slot->alive || (latest && slot->latestWaiting != mine))
            co_return false;
        QCoro::Task<void> running = work();
        co_await running;
        co_return true;
    }

    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
};

} // namespace tarvex
