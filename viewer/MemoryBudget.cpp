/*
 * Turns memory limits and current use into a byte budget for the history. imageRoom takes the
 * tightest of three rooms, and historyBudget subtracts one command's working copies from it. The
 * sums and products saturate, so huge figures cannot wrap into small ones.
 */
#include "MemoryBudget.h"

#include "AllocatorTuning.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
// a - b, and 0 below; no limit stays no limit.
uint64_t roomUnder(uint64_t limit, uint64_t used) {
    if (limit == kNoMemoryLimit) return kNoMemoryLimit;
    return limit > used ? limit - used : 0;
}

uint64_t saturatingProduct(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// A saturated use leaves a room of 0 in roomUnder, where a wrapped one would look like plenty.
uint64_t saturatingSum(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The memory left for images: the least room under any of the limits.
uint64_t imageRoom(const MemoryLimits& limits, const MemoryUse& used) {
    const uint64_t share = limits.physical == kNoMemoryLimit ? kNoMemoryLimit : limits.physical / kPhysicalShare;
    const uint64_t resident = std::min(share, limits.controlGroup);
    return std::min({roomUnder(resident, saturatingSum(used.resident, kResidentReserve)),
                     roomUnder(limits.addressSpace, saturatingSum(used.addressSpace, kAddressSpaceReserve)),
                     roomUnder(limits.dataSegment, saturatingSum(used.data, kDataReserve))});
}
}  // namespace

// For 4 processors and 8 MiB stacks: 8 stacks are 64 MiB, 4 strip sets 24 MiB and 3 extra arenas
// 192 MiB, 280 MiB in all.
uint64_t laterThreadsAddressSpace(unsigned processors, uint64_t stackBytes) {
    const uint64_t threads = uint64_t{2} * processors;
    const uint64_t stacks = saturatingProduct(threads, stackBytes);
    const uint64_t strips = saturatingProduct(processors, kStripWorkingBytes);
    return saturatingSum(saturatingSum(stacks, strips), (kMallocArenas - 1) * kArenaAddressSpace);
}

size_t historyBudget(const MemoryLimits& limits, const MemoryUse& used, uint64_t imageBytes) {
    const uint64_t room = imageRoom(limits, used);
    if (room == kNoMemoryLimit) return SIZE_MAX;
    const uint64_t copies = saturatingProduct(kWorkingCopies, imageBytes);
    // With 1000 MiB of room and 100 MiB images, 9 copies leave 100 MiB, so the floor of two images
    // raises the budget to 200 MiB.
    const uint64_t budget = std::max(room > copies ? room - copies : 0, saturatingProduct(2, imageBytes));
    return static_cast<size_t>(std::min<uint64_t>(budget, SIZE_MAX));
}

uint64_t parseMemoryLimit(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    // UINT64_MAX has 20 digits, so a longer text is not read.
    if (end == 0 || end > 20) return kNoMemoryLimit;
    uint64_t value = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return kNoMemoryLimit;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication, since afterwards the value would already have wrapped.
        if (value > (UINT64_MAX - digit) / 10) return kNoMemoryLimit;
        value = value * 10 + digit;
    }
    return value;
}

bool isOutOfMemoryText(const char* text) {
    return text && (std::strstr(text, "Out of memory") || std::strstr(text, "OUT_OF_MEMORY"));
}
