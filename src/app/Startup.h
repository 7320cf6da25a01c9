#pragma once
// The steps of start-up that come before the root: the client's
// identification, the native engine and the repair of network state left by
// an earlier run. The repair is given a limit: an engine that never answers
// must not keep the window from appearing.

#include <QCoroTask>

#include <chrono>

namespace tarvex {

inline constexpr std::chrono::milliseconds kNetworkRepairLimit{10'000};

// Steps 2 to 4 of start-up, in order. Never fails; a repair that is still
// running at `repairLimit` is logged and left to finish on its own.
QCoro::Task<void> prepareProcess(std::chrono::milliseconds repairLimit = kNetworkRepairLimit);

} // namespace tarvex
