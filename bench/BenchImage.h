#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

struct BenchSurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using BenchSurface = std::unique_ptr<SDL_Surface, BenchSurfaceDeleter>;

// An opaque SDL_PIXELFORMAT_ARGB8888 image of random colours, like a current
// image; the same seed gives the same pixels. Null if SDL cannot make it.
BenchSurface colourfulImage(int width, int height, uint64_t seed);
