#pragma once
// The test that picks the wide layouts of the main window, the connect
// screen and the routes screen.

#include <cmath>

namespace tarvex {

// At least 720 logical pixels wide, and the shorter side at least 600.
inline bool isWideLayout(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height))
        return false;
    return width >= 720 && std::fmin(width, height) >= 600;
}

} // namespace tarvex
