#pragma once

#include <cstddef>

// From now on, SDL_malloc, SDL_calloc and SDL_realloc refuse (return null)
// any request that would take the memory they hold past `bytes`. SDL's
// surfaces and SDL_image's own decoders allocate through them, so a decoder
// that reads an absurd size from a file is refused at that allocation, also
// under AddressSanitizer, where no address-space limit can work. False where
// the C library cannot tell a block's size (only glibc's can here).
// For a process of its own: nothing frees the blocks' accounting when the
// limit is lifted.
bool limitSdlMemory(size_t bytes);

// Counts `bytes` the process holds outside SDL (a mapping) against the same
// limit, as if SDL held them, for good. False, and the limit reached, when
// they do not fit; always true where limitSdlMemory is false.
bool chargeSdlMemory(size_t bytes);

// True once a request has been refused.
bool sdlMemoryLimitReached();
