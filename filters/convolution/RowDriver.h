#pragma once

#include "convolution/PixelRows.h"
#include "convolution/Plan.h"
#include "convolution/PlaneRing.h"
#include "convolution/Schedule.h"
#include "convolution/TapLoopsPortable.h"
#include "convolution/Taps.h"

// The row driver: the job it works on, and its two builds, portable and the
// AVX2 clone, each compiled for every variant of convolution/Variants.h (the
// body is convolution/RowDriverLoops.h).

template <class Sample>
struct ConvolutionRowsJob {
    PixelRows target;
    PlaneRing<Sample>* ring;  // over the source, converted as the output row moves down
    const KernelTaps<Sample>* taps;
    // For a running sum: two rows of 3 channels, ring stride apart, width + 2
    // each, wrapped at both ends; otherwise null.
    Sample* runningSums;
    ChannelFinish finish;
    ConvolutionSchedule schedule;
};

template <class Sample, bool SharedWeight, bool Running, Finish F>
void convolveRowsPortable(const ConvolutionRowsJob<Sample>& job);

#if KELVOR_HAVE_AVX2_CLONES
// Calls the schedule's vector loops; runs only where the CPU has AVX2.
template <class Sample, bool SharedWeight, bool Running, Finish F>
KELVOR_TARGET_AVX2 void convolveRowsAvx2(const ConvolutionRowsJob<Sample>& job);
#endif

// The build each instruction set runs: AVX-512 runs the AVX2 clone, whose
// schedule calls the AVX-512 loops.
template <class Sample, bool SharedWeight, bool Running, Finish F>
constexpr ByIsa<void (*)(const ConvolutionRowsJob<Sample>&)> kRowBuilds{
    convolveRowsPortable<Sample, SharedWeight, Running, F>,
#if KELVOR_HAVE_AVX2_CLONES
    convolveRowsAvx2<Sample, SharedWeight, Running, F>,
    convolveRowsAvx2<Sample, SharedWeight, Running, F>,
#else
    convolveRowsPortable<Sample, SharedWeight, Running, F>,
    convolveRowsPortable<Sample, SharedWeight, Running, F>,
#endif
};
