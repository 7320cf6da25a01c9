#include "core/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvex {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // Every heap of the process, not only the top of the main one.
    malloc_trim(0);
#endif
}

} // namespace tarvex
