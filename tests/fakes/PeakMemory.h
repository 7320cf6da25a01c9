#pragma once
// The process's peak memory, for tests that bound what a reader keeps.

#include <QtGlobal>

namespace tarvex::test {

// Starts a new measure where the system allows it (Linux); elsewhere the
// peak stays that of the whole run, which a growth still raises.
void resetPeakMemory();
// The highest resident size since the reset (or the start), in bytes; 0
// when it cannot be read.
qint64 peakMemoryBytes();

} // namespace tarvex::test
