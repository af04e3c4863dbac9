/*
 * Gives SDL an allocator that fills new blocks with a known byte, then checks that the bytes
 * between a surface's last pixel and the end of its block still hold it. The check depends on that
 * fill and on AddressSanitizer, which marks where the block ends.
 */
#include "MarkedAllocator.h"

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {
constexpr unsigned char kMark = 0xA5;

void* markedMalloc(std::size_t size) {
    void* block = std::malloc(size);
    if (block) std::memset(block, kMark, size);
    return block;
}
// Calloc has to return zeros, so these blocks carry no mark.
void* plainCalloc(std::size_t count, std::size_t size) { return std::calloc(count, size); }
void* plainRealloc(void* block, std::size_t size) { return std::realloc(block, size); }
void plainFree(void* block) { std::free(block); }
}  // namespace

void installMarkedAllocator() { SDL_SetMemoryFunctions(markedMalloc, plainCalloc, plainRealloc, plainFree); }

bool paddingIntact(const SDL_Surface* surface) {
    if (!surface->pixels) return true;
    const auto* end = static_cast<const unsigned char*>(surface->pixels) +
                      static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
    // AddressSanitizer poisons the redzone right after every block, so the
    // walk stops at the block's true end.
    for (const unsigned char* byte = end; !__asan_address_is_poisoned(byte); ++byte) {
        if (*byte != kMark) return false;
    }
    return true;
}
