#pragma once

#include "convolution/Plan.h"

#include <cstddef>
#include <cstdint>

// The vector loops an instruction set has for one-group convolutions
// (simd/TapLoopsAvx2.h, simd/TapLoopsAvx512.h), as one row of pointers: the row driver
// (convolution/RowDriver.h) calls whichever a row holds and runs the compiler's loop
// where it holds none. The records are what the loops take; they give the
// bits of the portable loops (convolution/TapLoopsPortable.h).

constexpr int kTapLoopMax = 9;    // taps per call
constexpr int kTapLoopStep = 16;  // pixels per pass

// int16 sums: one multiply and one addition per tap (no multiply when every
// weight is 1, as in a box kernel); the plan has checked
// that no partial sum, in any order, leaves int16.
struct Int16Taps {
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
struct Int16Finish {
    bool scaled;
    int16_t multiplier;
    int16_t offset;
};

// Double sums: each pixel adds its taps' products in tap order, one rounded
// addition at a time, as the portable loop does.
struct DoubleTaps {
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
struct DoubleFinish {
    bool scaled;
    double factor;
    double bias;
};

// The finishes the records can say: the int16 loops have no int clamp of a
// double product, the double loops no clamp in double.
constexpr bool int16LoopFinishes(Finish finish) { return finish == Finish::Offset || finish == Finish::Scaled; }
constexpr bool doubleLoopFinishes(Finish finish) { return finish == Finish::Offset || finish == Finish::Bounded; }

// Channels of words 0xAARRGGBB as doubles, each times `weight` when shared
// (rounded as channel * weight in double), into three planes, in whole
// vectors of kTapLoopStep words out of n; returns how many are done.
using DoubleRowLoop = int (*)(const uint32_t* in, int n, bool shared, double weight, double* r, double* g, double* b);
// The same as int16 channels, unweighted.
using Int16RowLoop = int (*)(const uint32_t* in, int n, int16_t* r, int16_t* g, int16_t* b);
// Write `pixels` words 0xFF << 24 | r << 16 | g << 8 | b, a multiple of kTapLoopStep.
using DoubleTapLoop = void (*)(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out);
using Int16TapLoop = void (*)(const Int16Taps& taps, const Int16Finish& finish, int pixels, uint32_t* out);

// One instruction set's loops; a null one is the compiler's loop in the row
// driver.
struct TapLoopSet {
    DoubleRowLoop doubleRow;
    DoubleTapLoop doubleTaps;
    Int16TapLoop int16Taps;
    Int16RowLoop int16Row;
};
