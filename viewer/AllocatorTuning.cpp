#include "AllocatorTuning.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneAllocatorForLargeImages() {
#if defined(__GLIBC__)
    // glibc maps every block above 32 MiB on its own and unmaps it on free, so
    // each new image surface starts as untouched pages. Serving them from the
    // heap and keeping up to 1 GiB of freed space lets the next surface reuse
    // pages that are already mapped.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}
