/*
 * Sets the process-wide default DLL directories through one Win32 call.
 */
#include "app/LibrarySearch.h"

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tarvex {

bool restrictLibrarySearch()
{
    // Windows offers no way back to the standard search order afterwards.
    return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32) != 0;
}

} // namespace tarvex
