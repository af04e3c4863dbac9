#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

// A plain image for tests: w x h 32-bit words, row-major, no padding.
struct TestImage {
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;

    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    bool operator==(const TestImage& o) const { return w == o.w && h == o.h && px == o.px; }
};

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using TestSurface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

TestImage blankImage(int w, int h, uint32_t fill = 0);
// A row-major image from a list of words.
TestImage imageOf(int w, int h, std::vector<uint32_t> words);
// Random words, top byte included, reproducible from the seed.
TestImage randomImage(int w, int h, uint32_t seed);
// An SDL_PIXELFORMAT_ARGB8888 surface holding the image's words, like the viewer's current image.
TestSurface toSurface(const TestImage& image);
// Reads any 32-bit surface's words through its pitch.
TestImage fromSurface(const SDL_Surface* surface);
