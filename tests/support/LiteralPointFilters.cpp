/*
 * Computes the expected output of the grayscale, negative, flip and rotate filters, one input
 * pixel to one output word. The two colour filters force the top byte to 0xFF, while the flips and
 * rotations carry the whole word across, top byte included. Each function writes into a fresh
 * image and leaves its input untouched.
 */
#include "LiteralFilters.h"

#include <cstddef>

// Written from the definitions, one pixel at a time, with no shared code from
// the filters: a slip in either shows up as a difference.

namespace {

uint32_t red(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t green(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t blue(uint32_t p) { return p & 0xFF; }

}  // namespace

TestImage literalGrayscale(const TestImage& in) {
    const float weightRed = 0.212671f;
    const float weightGreen = 0.71516f;
    const float weightBlue = 0.072169f;
    TestImage out = blankImage(in.w, in.h);
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            const uint32_t p = in.at(x, y);
            const float r = static_cast<float>(red(p));
            const float g = static_cast<float>(green(p));
            const float b = static_cast<float>(blue(p));
            // Each product and partial sum gets its own float, red plus green first and then blue,
            // because float rounding depends on that order and the comparison is bit for bit.
            const float redPart = r * weightRed;
            const float greenPart = g * weightGreen;
            const float redAndGreen = redPart + greenPart;
            const float bluePart = b * weightBlue;
            const float t = redAndGreen + bluePart;
            // The cast drops the fraction instead of rounding: pure red gives 255 * 0.212671 =
            // 54.23, so the level is 54.
            const int truncated = static_cast<int>(t);
            const uint32_t level = static_cast<uint32_t>(truncated) % 256;
            out.at(x, y) = 0xFFu << 24 | level << 16 | level << 8 | level;
        }
    }
    return out;
}

TestImage literalNegative(const TestImage& in) {
    TestImage out = blankImage(in.w, in.h);
    for (int y = 0; y < in.h; ++y) {
        for (int x = 0; x < in.w; ++x) {
            const uint32_t p = in.at(x, y);
            out.at(x, y) = 0xFFu << 24 | (255 - red(p)) << 16 | (255 - green(p)) << 8 | (255 - blue(p));
        }
    }
    return out;
}

TestImage literalFlipHorizontal(const TestImage& in) {
    TestImage out = blankImage(in.w, in.h);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) out.at(x, y) = in.at(in.w - 1 - x, y);
    return out;
}

TestImage literalFlipVertical(const TestImage& in) {
    TestImage out = blankImage(in.w, in.h);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x) out.at(x, y) = in.at(x, in.h - 1 - y);
    return out;
}

TestImage literalRotateLeft(const TestImage& in) {
    TestImage out = blankImage(in.h, in.w);
    // Input column x becomes output row in.w - 1 - x, and output rows are in.h long. In a 3 x 2
    // image, pixel (2, 0) lands at index 0 * 2 + 0 = 0, the top left.
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            out.px[static_cast<size_t>(in.w - 1 - x) * static_cast<size_t>(in.h) + static_cast<size_t>(y)] = in.at(x, y);
    return out;
}

TestImage literalRotateRight(const TestImage& in) {
    TestImage out = blankImage(in.h, in.w);
    // Input row y becomes output column in.h - 1 - y. In a 3 x 2 image, pixel (0, 0) lands at
    // index 0 * 2 + 1 = 1, the top right.
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            out.px[static_cast<size_t>(x) * static_cast<size_t>(in.h) + static_cast<size_t>(in.h - 1 - y)] = in.at(x, y);
    return out;
}
