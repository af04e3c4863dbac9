#pragma once

#include <SDL.h>

// A filter turns a 32-bit source surface (pixel (x, y) is word y * w + x, with
// R, G, B in bits 16-23, 8-15, 0-7) into a new surface that the caller owns.
// Filters hold no state: a key command makes one on its stack for one call.
class Filter {
public:
    // Returns a new surface, or null when no output surface could be made.
    // Never changes the source.
    virtual SDL_Surface* apply(const SDL_Surface* source) = 0;

    // A zeroed w x h surface in SDL's default 32-bit format without alpha.
    virtual SDL_Surface* createSurface(int width, int height);

protected:
    // Filters are stack values, never deleted through a base pointer.
    ~Filter() = default;
};
