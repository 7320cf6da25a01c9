#include "core/Memory.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvex {

void returnLargeBlocksAtOnce()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops the library from raising it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace tarvex
