// Holds Wine's desktop for a whole run of the Windows tests
// (scripts/test-windows). The first Windows program of a run that needs the
// desktop makes Wine start its desktop process, which takes that program's
// standard error along and keeps it until the desktop ends, some seconds
// after the last program that uses it: ctest, waiting for the end of the
// test's output, then waits for the desktop instead, under a parallel run
// until the test's time is up. Started first, with its output going nowhere,
// this program starts the desktop and stays until the run ends, so no test
// ever starts it. It prints "ready" once the desktop is there.

#include <windows.h>

#include <cstdio>

int main()
{
    if (!GetDesktopWindow())
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
