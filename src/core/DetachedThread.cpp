/*
 * On Windows, starts a thread on a plain function and gives up its handle at once; elsewhere it
 * compiles to nothing.
 */
#include "core/DetachedThread.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>

#include <system_error>

namespace tarvex::detail {

namespace {

// Carries both values through the single pointer that _beginthreadex passes on.
struct Start {
    void (*entry)(void*);
    void* arg;
};

unsigned __stdcall trampoline(void* p) noexcept
{
    const Start start = *static_cast<Start*>(p);
    // From here the new thread owns the block; startNativeThread() frees it only when no thread
    // began.
    delete static_cast<Start*>(p);
    start.entry(start.arg);
    return 0;
}

} // namespace

void startNativeThread(void (*entry)(void*), void* arg)
{
    auto* start = new Start{entry, arg};
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, &trampoline, start, 0, nullptr);
    if (handle == 0) {
        delete start;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start");
    }
    // Closing the handle does not stop the thread.
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

} // namespace tarvex::detail
#endif
