#pragma once

#include "simd/TapLoopsAvx2.h"

// The convolution's double planes once more in 512-bit vectors, eight
// channels per vector: the blur-like kernels spend their time converting rows
// to doubles and adding them, and these halve the instructions of both. Same
// records and same bits as the AVX2 code; they run only where the CPU has
// AVX-512F, called from the AVX2 clone of the row driver (convolution/RowDriver.h).
#if KELVOR_HAVE_AVX2_CLONES

// Channels of words 0xAARRGGBB as doubles, each times `weight` when shared
// (rounded as channel * weight in double), into three planes, in whole
// vectors of kTapLoopStep words out of n; returns how many are done, the rest
// being left to the portable loop (TapLoopSet::doubleRow).
int doubleRowAvx512(const uint32_t* in, int n, bool shared, double weight, double* r, double* g, double* b);

// As doubleTapsAvx2 (TapLoopsAvx2.h): writes `pixels` words, a multiple of kTapLoopStep.
void doubleTapsAvx512(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out);

#endif
