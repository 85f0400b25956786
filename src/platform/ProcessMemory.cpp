#include "platform/ProcessMemory.h"

// Any header of the C library says whether it is glibc.
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ProcessMemory {

void returnLargeBlocks()
{
#ifdef __GLIBC__
    // By default glibc raises this bound each time such a block is freed and keeps later
    // ones in its heaps, where they stay between selections. A lower bound maps so many of
    // the blocks the engines make while loading that they load slower.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void giveBackFreeMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace ProcessMemory
