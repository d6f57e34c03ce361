#include "channel/LargeBuffers.h"

#include <cstdlib> // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace channel {

void keepLargeBuffers()
{
#if defined(__GLIBC__)
    // Large blocks come from the heap rather than from a mapping of their own, and up to
    // 256 MiB of freed heap stays with the process for the next transfer.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace channel
