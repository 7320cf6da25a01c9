/*
 * Sets the dark or light frame through DWM on the top-level windows that exist at the time of the
 * call; one created later needs another call.
 */
#include "platform/WindowChannel.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>
#include <dwmapi.h>

namespace tarvex {

namespace {

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

// Applies the frame to every top-level window that has a native handle.
class DwmWindowChannel final : public WindowChannel {
public:
    void setDarkTitleBar(bool dark) override
    {
        // DWM expects a four-byte BOOL here, not a C++ bool.
        const BOOL value = dark ? TRUE : FALSE;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // winId() would create the native window if there were none yet.
            if (!window->handle())
                continue;
            const HWND hwnd = reinterpret_cast<HWND>(window->winId());
            DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof(value));
        }
    }
};

} // namespace

std::unique_ptr<WindowChannel> makePlatformWindowChannel() { return std::make_unique<DwmWindowChannel>(); }

} // namespace tarvex
