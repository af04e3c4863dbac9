/*
 * Caps the heap SDL may use by replacing its allocator with wrappers that keep one running count
 * against one limit. Each wrapper that allocates asks `admits` first and counts a block only once
 * the C library has delivered it; freeing subtracts it again. Without glibc nothing is installed
 * or counted, and every charge is accepted.
 */
#include "decoding/SdlMemoryLimit.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>

namespace {
// One thread decodes, so plain variables do.
size_t limit = 0;
size_t held = 0;
// Stays set after the first refusal until `limitSdlMemory` runs again.
bool reached = false;

void* limitedMalloc(size_t size);
void* limitedCalloc(size_t count, size_t size);
void* limitedRealloc(void* block, size_t size);
void limitedFree(void* block);
bool admits(size_t released, size_t wanted);
void release(void* block);
}  // namespace

bool limitSdlMemory(size_t bytes) {
    limit = bytes;
    held = 0;
    reached = false;
    return SDL_SetMemoryFunctions(limitedMalloc, limitedCalloc, limitedRealloc, limitedFree) == 0;
}

// Nothing here takes a charge back; it counts until the limit is set anew.
bool chargeSdlMemory(size_t bytes) {
    if (!admits(0, bytes)) return false;
    held += bytes;
    return true;
}

bool sdlMemoryLimitReached() { return reached; }

namespace {
void* limitedMalloc(size_t size) {
    if (!admits(0, size)) return nullptr;
    void* block = std::malloc(size);
    if (block) held += malloc_usable_size(block);
    return block;
}

void* limitedCalloc(size_t count, size_t size) {
    // The product would wrap to a small size; this refusal leaves `reached` alone.
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    if (!admits(0, count * size)) return nullptr;
    void* block = std::calloc(count, size);
    if (block) held += malloc_usable_size(block);
    return block;
}

void* limitedRealloc(void* block, size_t size) {
    const size_t old = block ? malloc_usable_size(block) : 0;
    if (!admits(old, size)) return nullptr;
    void* moved = std::realloc(block, size);
    // A failed realloc keeps the old block, so its count stays; null for size 0 means glibc freed
    // it.
    if (moved || size == 0) {
        held = held > old ? held - old : 0;
        if (moved) held += malloc_usable_size(moved);
    }
    return moved;
}

void limitedFree(void* block) {
    // The size must be read while the block is still allocated.
    release(block);
    std::free(block);
}

bool admits(size_t released, size_t wanted) {
    const size_t base = held > released ? held - released : 0;
    // Subtracting avoids a sum that could wrap. With limit 100, held 80 and released 30, base is
    // 50: 50 wanted passes, 51 does not.
    if (wanted > limit || base > limit - wanted) {
        reached = true;
        return false;
    }
    return true;
}

// Blocks from before the limit may be freed through it: the count never goes below zero.
void release(void* block) {
    const size_t size = block ? malloc_usable_size(block) : 0;
    held = held > size ? held - size : 0;
}
}  // namespace

#else

bool limitSdlMemory(size_t) { return false; }

bool chargeSdlMemory(size_t) { return true; }

bool sdlMemoryLimitReached() { return false; }

#endif
