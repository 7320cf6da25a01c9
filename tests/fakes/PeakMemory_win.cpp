/*
 * Reports the peak working set of the whole run, since the reset does nothing on Windows.
 */
#include "fakes/PeakMemory.h"

#include <windows.h>
#include <psapi.h>

namespace tarvex::test {

void resetPeakMemory() {}

qint64 peakMemoryBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return qint64(counters.PeakWorkingSetSize);
}

} // namespace tarvex::test
