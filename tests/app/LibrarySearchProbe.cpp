// Started by the library search test: limits the library search as the
// program does first thing, opens the engine as start-up does, and prints the
// file of the tarvex.dll that got loaded ("loaded: <path>") or "none".

#include "app/LibrarySearch.h"
#include "engine/TarvexFFI.h"

#include <QCoreApplication>

#include <windows.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    const bool restricted = tarvex::restrictLibrarySearch();
    QCoreApplication app(argc, argv);
    if (!restricted) {
        std::puts("the library search could not be limited");
        return 2;
    }
    tarvex::TarvexFFI::init();
    wchar_t path[MAX_PATH];
    const HMODULE engine = GetModuleHandleW(L"tarvex.dll");
    if (!engine || GetModuleFileNameW(engine, path, MAX_PATH) == 0) {
        std::puts("none");
    } else {
        std::printf("loaded: %s\n", QString::fromWCharArray(path).toUtf8().constData());
    }
    std::fflush(stdout);
    return 0;
}
