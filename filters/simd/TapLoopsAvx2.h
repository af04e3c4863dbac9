#pragma once

#include "simd/CpuDispatch.h"
#include "simd/TapLoopSet.h"

#include <cstdint>

// Tap loops of a one-group convolution written out for AVX2 (records in
// simd/TapLoopSet.h), for what the compiler does not find by itself: saturating packs for the clamp, streaming
// stores for the output, and every tap's pointer and weight in a register.
// They give the bits of the portable loop, which the baseline build keeps.
#if KELVOR_HAVE_AVX2_CLONES

// Writes `pixels` words 0xFF << 24 | r << 16 | g << 8 | b; `pixels` is a
// multiple of kTapLoopStep.
void int16TapsAvx2(const Int16Taps& taps, const Int16Finish& finish, int pixels, uint32_t* out);

// Double sums, four pixels per vector; writes `pixels` words as
// int16TapsAvx2 does.
void doubleTapsAvx2(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out);

// Channels of words 0xAARRGGBB as int16 into three planes, in whole vectors
// of kTapLoopStep words out of n; returns how many are done.
int int16RowAvx2(const uint32_t* in, int n, int16_t* r, int16_t* g, int16_t* b);

#endif
