#pragma once
// A wake-up that one coroutine at a time waits for, with a time limit.
//
// `wake` resumes the waiter from the event loop, never from inside the
// caller's own call (which may be a socket's signal), and at most once per
// wait; the limit passing resumes it with false.

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <utility>

namespace tarvex {

class Waker final {
public:
    Waker()
    {
        timer_.setSingleShot(true);
        // Time limits end no earlier than asked (a coarse timer may fire 5 % early).
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!waiter_)
                return;
            std::coroutine_handle<> h = std::exchange(waiter_, {});
            woke_ = false;
            h.resume();
        });
    }
    Q_DISABLE_COPY_MOVE(Waker)

    struct Awaiter {
        Waker* waker;
        std::chrono::milliseconds limit;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            waker->waiter_ = h;
            waker->woke_ = false;
            waker->timer_.start(std::max(limit, std::chrono::milliseconds(0)));
        }
        bool await_resume() const noexcept { return waker->woke_; }
    };

    // co_await: true when woken, false when `limit` passed first.
    Awaiter wait(std::chrono::milliseconds limit) { return Awaiter{this, limit}; }

    void wake()
    {
        if (!waiter_)
            return;
        std::coroutine_handle<> h = std::exchange(waiter_, {});
        timer_.stop();
        woke_ = true;
        QMetaObject::invokeMethod(&timer_, [h] { h.resume(); }, Qt::QueuedConnection);
    }

    bool isWaiting() const { return static_cast<bool>(waiter_); }

private:
    std::coroutine_handle<> waiter_;
    bool woke_ = false;
    QTimer timer_;
};

} // namespace tarvex
