#pragma once

#include <SDL.h>

// SDL pads a surface's pixel block after its last pixel, so a filter that
// writes a little past the end of its output stays inside the block where
// AddressSanitizer cannot see it. Filling every block SDL allocates with a
// mark makes such a write visible in the padding.

// Must run before SDL allocates anything.
void installMarkedAllocator();

// True when every byte after the surface's last pixel, up to the end of its
// block, still holds the mark.
bool paddingIntact(const SDL_Surface* surface);
