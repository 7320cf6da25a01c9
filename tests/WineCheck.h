#pragma once
// Tests of the Windows build run under Wine on the build machine. Where Wine
// lacks a facility of Windows itself, a test says which and skips there; on
// Windows it always runs.

#ifdef Q_OS_WIN
#include <windows.h>

namespace tarvex::test {

inline bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace tarvex::test

// Skips the test under Wine only, naming what Wine lacks.
#define TARVEX_SKIP_UNDER_WINE(missing)                                                                   \
    do {                                                                                                  \
        if (::tarvex::test::underWine())                                                                  \
            QSKIP("Wine lacks " missing);                                                                 \
    } while (false)

#else
#define TARVEX_SKIP_UNDER_WINE(missing) \
    do {                                \
    } while (false)
#endif
