#pragma once

#include <SDL.h>

#include <cstddef>

// An SDL_RWops over bytes in memory that behaves like SDL_RWFromConstMem,
// except that a read running past the end fills the rest of the caller's
// buffer with zeros (it still returns the short count).
//
// SDL_image 2.6.3's PNG reader ignores short reads, so on a truncated file
// libpng goes on parsing whatever its buffer held before: a 109-byte PNG whose
// tRNS chunk claims 7 MB then loops for ever, and the viewer hangs the same
// way on that file. With zeros past the end the next chunk header is invalid
// and the load fails, as it would with a reader that checked; stale memory
// would also make runs differ.
SDL_RWops* zeroFilledReader(const void* data, std::size_t size);
