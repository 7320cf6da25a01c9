/*
 * Supplies the do-nothing channel, so title bar calls have no effect.
 */
#include "platform/WindowChannel.h"

namespace tarvex {

std::unique_ptr<WindowChannel> makePlatformWindowChannel() { return std::make_unique<NoOpWindowChannel>(); }

} // namespace tarvex
