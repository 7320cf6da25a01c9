#pragma once
// Hands memory that was freed back to the system.
//
// A worker that parses or serialises a large document (the server list runs
// to megabytes, and its JSON forms to several times that) frees it all when
// it ends, but the C library keeps the freed pages of that thread's heap for
// later allocations, so the process stays as large as at its peak. Called on
// the worker after such a job; it costs that thread a few milliseconds.

namespace tarvex {

void returnFreedMemory();

} // namespace tarvex
