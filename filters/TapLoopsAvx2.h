#pragma once

#include "CpuDispatch.h"

#include <cstddef>
#include <cstdint>

// Tap loops of a one-group convolution written out for AVX2, for what the
// compiler does not find by itself: saturating packs for the clamp, streaming
// stores for the output, and every tap's pointer and weight in a register.
// They give the bits of the portable loop, which the baseline build keeps.
#if KELVOR_HAVE_AVX2_CLONES

constexpr int kTapLoopMax = 9;    // taps per call
constexpr int kTapLoopStep = 16;  // pixels per pass

// int16 sums: one multiply and one addition per tap (no multiply when every
// weight is 1, as in a box kernel); the plan has checked
// that no partial sum, in any order, leaves int16.
struct IntegerTaps {
    // Tap t of channel c (0 R, 1 G, 2 B) at pixel x reads sources[t][x + c * stride].
    const int16_t* const* sources;
    size_t stride;
    const int16_t* weights;
    int count;  // 1 to kTapLoopMax
    // Where not null, each sum before its finish is also stored at keep[x + c * stride].
    int16_t* keep;
};

// How each sum becomes a channel: (sum * multiplier) >> 16 when scaled, then
// + offset with int16 wrap-around, then clamped to 0..255; the plan has
// checked that this gives the exact channel for every reachable sum.
struct IntegerFinish {
    bool scaled;
    int16_t multiplier;
    int16_t offset;
};

// Writes `pixels` words 0xFF << 24 | r << 16 | g << 8 | b; `pixels` is a
// multiple of kTapLoopStep.
void integerTapsAvx2(const IntegerTaps& taps, const IntegerFinish& finish, int pixels, uint32_t* out);

// Double sums: each pixel adds its taps' products in tap order, one rounded
// addition at a time, as the portable loop does; four pixels per vector.
struct RealTaps {
    // Tap t of channel c (0 R, 1 G, 2 B) at pixel x reads sources[t][x + c * stride].
    const double* const* sources;
    size_t stride;
    // Null when the samples already hold their products (one shared weight).
    const double* weights;
    int count;  // 1 to kTapLoopMax
};

// How each sum becomes a channel: scaled, sum * factor then + bias, each
// rounded; else the sum as it is (factor 1, bias 0). Then truncated and
// clamped to 0..255; the plan has checked that the truncation fits in int.
struct RealFinish {
    bool scaled;
    double factor;
    double bias;
};

// Writes `pixels` words as integerTapsAvx2 does; `pixels` is a multiple of kTapLoopStep.
void realTapsAvx2(const RealTaps& taps, const RealFinish& finish, int pixels, uint32_t* out);

// Orders the streaming stores of the loops above before anything that
// follows; once at the end of an image.
void tapLoopsFinished();

#endif
