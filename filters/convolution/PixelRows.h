#pragma once

#include <cstddef>
#include <cstdint>

// 32-bit pixels, row y starting at pixels + y * pitch.
struct ConstPixelRows {
    const uint8_t* pixels;
    int width;
    int height;
    size_t pitch;
};

struct PixelRows {
    uint8_t* pixels;
    int width;
    int height;
    size_t pitch;
};
