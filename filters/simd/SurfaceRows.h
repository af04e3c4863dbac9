#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Row addressing shared by the filters: every row is found through its
// surface's own pitch, and offsets are size_t so that big images cannot
// overflow int arithmetic.

// True when the surface can be read as 32-bit words.
inline bool hasWordPixels(const SDL_Surface* s) {
    return s && s->format && s->format->BytesPerPixel == 4 && (s->pixels || s->w <= 0 || s->h <= 0);
}

inline const uint32_t* sourceRow(const SDL_Surface* s, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                             static_cast<size_t>(y) * static_cast<size_t>(s->pitch));
}

inline uint32_t* outputRow(SDL_Surface* s, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) +
                                       static_cast<size_t>(y) * static_cast<size_t>(s->pitch));
}

// True when every row starts on a 32-bit word, as SDL's rows always do.
inline bool onWordBoundaries(const SDL_Surface& s) {
    return reinterpret_cast<uintptr_t>(s.pixels) % 4 == 0 && s.pitch % 4 == 0;
}
