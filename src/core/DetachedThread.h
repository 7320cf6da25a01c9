#pragma once
// Starts a thread that nobody joins: it ends by itself once its body returns.
//
// On Windows the thread is started with _beginthreadex and its handle closed
// at once, not through std::thread::detach: MinGW's pthreads layer, detaching
// a thread that has not begun to run yet, now and then loses it, so the body
// never runs (seen on a loaded machine: one thread in a few hundred), and
// whoever waits for its result waits for ever. Plain C++, no Qt: the
// stand-in engine uses it too.

#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace tarvex {

namespace detail {
// Runs entry(arg) on a new thread; throws std::system_error when none can be had.
void startNativeThread(void (*entry)(void*), void* arg);
} // namespace detail

// Runs `body` on a thread of its own. As with std::thread, an exception that
// leaves the body ends the program; one thrown here means no thread started
// and `body` has not run.
template<typename F>
void startDetachedThread(F&& body)
{
#if defined(_WIN32)
    using Body = std::decay_t<F>;
    auto owned = std::make_unique<Body>(std::forward<F>(body));
    detail::startNativeThread(
        [](void* p) {
            std::unique_ptr<Body> b(static_cast<Body*>(p));
            (*b)();
        },
        owned.get());
    owned.release();
#else
    std::thread(std::forward<F>(body)).detach();
#endif
}

} // namespace tarvex
