#pragma once
// Where the process may load libraries from by name.

namespace tarvex {

#ifdef _WIN32
// Limits the search of every later library load by name to the program's
// folder and the system folder: the working folder and PATH are no longer
// searched, so a planted "tarvex.dll" (or a planted copy of any library the
// process loads by name) is never picked up. Called first thing in main,
// before any library is loaded. False when the system refused it.
bool restrictLibrarySearch();
#endif

} // namespace tarvex
