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
    // Left alone, glibc gives threads up to eight arenas a processor, each
    // reserving its own 64 MiB of address space for a few small blocks: the
    // filter pool's workers and the PNG encoder's helpers would then map a
    // gigabyte and more that RLIMIT_AS counts and no image needs. The threads
    // allocate little and seldom (a strip's buffers, its deflate state), so a
    // few arenas shared among them cost no speed.
    mallopt(M_ARENA_MAX, static_cast<int>(kMallocArenas));
#endif
}
