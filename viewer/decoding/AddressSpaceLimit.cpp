/*
 * Measures the mapped address space by moving the soft RLIMIT_AS and probing with one-page
 * mappings, then turns that figure plus an allowance into a lasting limit. The measurement must
 * come first, since the bound is built on it.
 */
#include "decoding/AddressSpaceLimit.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {
bool onePageMapsWithin(rlim_t softLimit, rlim_t hardLimit, size_t page);
}  // namespace

std::optional<size_t> mappedAddressSpace() {
    rlimit held{};
    if (getrlimit(RLIMIT_AS, &held) != 0) return std::nullopt;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // In pages: a limit of `fits` takes one more page, one of `fails` does not.
    rlim_t fails = 0;
    // Dividing first keeps every later product with the page size within range.
    rlim_t fits = held.rlim_max == RLIM_INFINITY ? RLIM_INFINITY / page : held.rlim_max / page;
    std::optional<size_t> mapped;
    // The search needs a limit that refuses and one that admits; if zero admits a page, the limit
    // is not enforced.
    if (!onePageMapsWithin(0, held.rlim_max, page) && onePageMapsWithin(fits * page, held.rlim_max, page)) {
        // With 10 pages mapped it ends at fails 10 and fits 11, so fits - 1 is the count.
        while (fits - fails > 1) {
            const rlim_t middle = fails + (fits - fails) / 2;
            (onePageMapsWithin(middle * page, held.rlim_max, page) ? fits : fails) = middle;
        }
        mapped = static_cast<size_t>(fits - 1) * page;
    }
    setrlimit(RLIMIT_AS, &held);
    return mapped;
}

bool limitAddressSpace(size_t bytes) {
    const std::optional<size_t> mapped = mappedAddressSpace();
    rlimit held{};
    if (!mapped || getrlimit(RLIMIT_AS, &held) != 0) return false;
    const rlim_t wanted = static_cast<rlim_t>(*mapped) + static_cast<rlim_t>(bytes);
    const rlim_t bound = held.rlim_cur == RLIM_INFINITY ? wanted : std::min(wanted, held.rlim_cur);
    const rlimit space{bound, bound};
    return setrlimit(RLIMIT_AS, &space) == 0;
}

namespace {
bool onePageMapsWithin(rlim_t softLimit, rlim_t hardLimit, size_t page) {
    const rlimit trial{softLimit, hardLimit};
    if (setrlimit(RLIMIT_AS, &trial) != 0) return false;
    // PROT_NONE counts as address space without needing usable memory.
    void* probe = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    munmap(probe, page);
    return true;
}
}  // namespace
