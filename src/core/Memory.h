#pragma once
// How the process's heap hands memory back to the system.
//
// Workers that read, parse, serialise and seal the stored server list and the
// account's configuration go through buffers of several megabytes each (the
// texts, their UTF-16 and UTF-8 copies, the sealed bytes). The C library
// would keep such blocks in the freeing thread's heap after they are freed,
// and raise its threshold for mapping them on its own each time, so the
// process would stay as large as at its busiest moment. Called once at the
// start of the process: blocks of 1 MiB and more are always mapped on
// their own and unmapped as soon as they are freed. (Trimming the heaps
// after such work instead would lock the UI thread's heap while it runs.)

namespace tarvex {

void returnLargeBlocksAtOnce();

} // namespace tarvex
