#pragma once
// Calls into the native window host: the title bar's light or dark frame.

#include <memory>

namespace tarvex {

class WindowChannel {
public:
    virtual ~WindowChannel() = default;
    // Best effort: a window that refuses is left as it is.
    virtual void setDarkTitleBar(bool dark) = 0;
};

// For systems whose window manager draws the frame: does nothing.
class NoOpWindowChannel final : public WindowChannel {
public:
    void setDarkTitleBar(bool) override {}
};

// The channel of this system: DWM's immersive dark mode on Windows,
// NoOpWindowChannel elsewhere.
std::unique_ptr<WindowChannel> makePlatformWindowChannel();

} // namespace tarvex
