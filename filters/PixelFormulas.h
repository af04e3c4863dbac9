#pragma once

#include <cstdint>

// Per-pixel formulas of the point filters. Each works on one 32-bit word
// (R in bits 16-23, G in 8-15, B in 0-7) so the vector loops and the tests
// share one definition.
namespace pixel {

// Single-precision luminance weights, nearest floats to the decimal values.
constexpr float kGreyWeightR = 0.212671f;
constexpr float kGreyWeightG = 0.71516f;
constexpr float kGreyWeightB = 0.072169f;
constexpr uint32_t kOpaque = 0xFF000000u;

// Grey level of a pixel: every product and sum is rounded to float on its own
// (the build turns contraction off, so no fused multiply-add), red and green
// are summed first, and the result is truncated and kept to its low 8 bits.
inline uint32_t greyLevel(uint32_t p) {
    const float r = static_cast<float>(static_cast<int32_t>((p >> 16) & 0xFFu));
    const float g = static_cast<float>(static_cast<int32_t>((p >> 8) & 0xFFu));
    const float b = static_cast<float>(static_cast<int32_t>(p & 0xFFu));
    const float t = (r * kGreyWeightR + g * kGreyWeightG) + b * kGreyWeightB;
    return static_cast<uint32_t>(static_cast<int32_t>(t)) & 0xFFu;
}

inline uint32_t greyPixel(uint32_t p) {
    const uint32_t y = greyLevel(p);
    return kOpaque | y << 16 | y << 8 | y;
}

// 255 - c on each channel is the channel's complement; the top byte is forced opaque.
inline uint32_t negativePixel(uint32_t p) { return ~p | kOpaque; }

}  // namespace pixel
