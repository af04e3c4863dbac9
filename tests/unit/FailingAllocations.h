#pragma once

#include <SDL.h>

#include <cstddef>

// Makes SDL's n-th large allocation from now fail, as running out of memory
// would, so that each step of setImage can be made to fail on its own.
class FailingAllocations {
public:
    FailingAllocations(size_t minBytes, int failAt) {
        SDL_GetMemoryFunctions(&realMalloc, &realCalloc, &realRealloc, &realFree);
        threshold = minBytes;
        remaining = failAt;
        SDL_SetMemoryFunctions(failingMalloc, realCalloc, realRealloc, realFree);
    }
    ~FailingAllocations() { SDL_SetMemoryFunctions(realMalloc, realCalloc, realRealloc, realFree); }

private:
    static void* failingMalloc(size_t size) {
        if (size >= threshold && remaining > 0 && --remaining == 0) return nullptr;
        return realMalloc(size);
    }
    static inline SDL_malloc_func realMalloc;
    static inline SDL_calloc_func realCalloc;
    static inline SDL_realloc_func realRealloc;
    static inline SDL_free_func realFree;
    static inline size_t threshold;
    static inline int remaining;
};
