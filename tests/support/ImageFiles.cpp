/*
 * Moves test images to and from files, and helps to build expected images and report mismatches.
 * Pixels are 32-bit words with alpha in the top byte, the layout loadImage converts to, so a
 * loaded file can be compared word for word with a computed image. Writing throws on failure,
 * while loading returns an empty optional.
 */
#include "ImageFiles.h"

#include <SDL_image.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

void writePng(const TestImage& image, const std::string& path) {
    const TestSurface surface = toSurface(image);
    if (!surface || IMG_SavePNG(surface.get(), path.c_str()) != 0) {
        throw std::runtime_error("cannot write " + path + ": " + SDL_GetError());
    }
}

std::optional<TestImage> loadImage(const std::string& path) {
    const TestSurface loaded(IMG_Load(path.c_str()));
    if (!loaded) return std::nullopt;
    const TestSurface converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) return std::nullopt;
    return fromSurface(converted.get());
}

TestImage unchanged(const TestImage& image) { return image; }

TestImage opaqueRandomImage(int w, int h, uint32_t seed) { return opaque(randomImage(w, h, seed)); }

TestImage opaque(TestImage image) {
    for (uint32_t& p : image.px) p |= 0xFF000000u;
    return image;
}

// Nothing is clipped, so the image has to lie wholly inside the canvas. A 2 x 2 image at (3, 1)
// fills columns 3 to 4 and rows 1 to 2.
TestImage placedOnBlack(const TestImage& image, int canvasW, int canvasH, int x, int y) {
    TestImage canvas = blankImage(canvasW, canvasH, 0xFF000000u);
    for (int iy = 0; iy < image.h; ++iy) {
        for (int ix = 0; ix < image.w; ++ix) canvas.at(x + ix, y + iy) = image.at(ix, iy);
    }
    return canvas;
}

std::string describeDifference(const TestImage& actual, const TestImage& expected) {
    std::ostringstream text;
    // Images of different sizes have no pixel-by-pixel match, so the sizes alone are reported.
    if (actual.w != expected.w || actual.h != expected.h) {
        text << "size " << actual.w << "x" << actual.h << ", expected " << expected.w << "x" << expected.h;
        return text.str();
    }
    int differing = 0;
    for (int y = 0; y < actual.h; ++y) {
        for (int x = 0; x < actual.w; ++x) {
            if (actual.at(x, y) == expected.at(x, y)) continue;
            // Only the first mismatch in row order is spelled out; later ones just raise the
            // count.
            if (differing++ == 0) {
                char words[64];
                std::snprintf(words, sizeof words, "%08X, expected %08X", actual.at(x, y), expected.at(x, y));
                text << "first difference at (" << x << ", " << y << "): " << words;
            }
        }
    }
    if (differing > 0) text << "; " << differing << " pixels differ";
    return text.str();
}
