/*
 * Builds test images and moves them to and from SDL surfaces by copying 32-bit words, with no
 * format conversion. Images are tightly packed while surface rows lie pitch bytes apart, so both
 * directions copy row by row.
 */
#include "TestImage.h"

#include <cstring>
#include <random>
#include <utility>

TestImage blankImage(int w, int h, uint32_t fill) {
    TestImage image;
    image.w = w;
    image.h = h;
    image.px.assign(static_cast<size_t>(w) * static_cast<size_t>(h), fill);
    return image;
}

// The list must hold w * h words, since at() computes its index from w without checking.
TestImage imageOf(int w, int h, std::vector<uint32_t> words) {
    TestImage image;
    image.w = w;
    image.h = h;
    image.px = std::move(words);
    return image;
}

TestImage randomImage(int w, int h, uint32_t seed) {
    TestImage image = blankImage(w, h);
    // The C++ standard fixes this generator's sequence, so a seed gives the same words on every
    // platform.
    std::mt19937 rng(seed);
    for (uint32_t& p : image.px) p = rng();
    return image;
}

TestSurface toSurface(const TestImage& image) {
    TestSurface s(SDL_CreateRGBSurfaceWithFormat(0, image.w, image.h, 32, SDL_PIXELFORMAT_ARGB8888));
    // A failed creation is passed on as a null surface for the caller to test.
    if (!s) return s;
    for (int y = 0; y < image.h; ++y) {
        std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    image.px.data() + static_cast<size_t>(y) * image.w, static_cast<size_t>(image.w) * 4);
    }
    return s;
}

TestImage fromSurface(const SDL_Surface* surface) {
    TestImage image = blankImage(surface->w, surface->h);
    if (image.px.empty()) return image;  // no pixels: the buffers may be null
    for (int y = 0; y < surface->h; ++y) {
        std::memcpy(image.px.data() + static_cast<size_t>(y) * image.w,
                    static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                    static_cast<size_t>(image.w) * 4);
    }
    return image;
}
