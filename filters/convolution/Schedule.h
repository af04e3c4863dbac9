#pragma once

#include "convolution/Plan.h"
#include "simd/CacheLines.h"
#include "simd/CpuDispatch.h"
#include "simd/TapLoopSet.h"

#include <cstdint>

// How the engine runs a plan on an instruction set, decided here once per
// call; what it computes is the plan's (convolution/Plan.h) and the same on
// every schedule.
//
// Output rows are done whole, in blocks that stay in the first-level cache,
// and the source row that enters the ring next is fetched ahead: strips,
// tiles and bands measured slower, since their short row pieces cost more in
// the TLB and the prefetchers than the cache saves (docs/performance.md).

constexpr int kBlockPixels = 256;  // the longest block: the row driver's sums are this long

struct ConvolutionSchedule {
    // The vector loops this plan runs: the instruction set's, for these sums
    // and this finish; null where the compiler's loop does the work.
    TapLoopSet loops;
    // The instruction set whose build of the row driver runs (RowDriver.h):
    // the one asked for, or the baseline where there are no clones.
    Isa isa;
    // Pixels per pass of the tap loops, at most kBlockPixels.
    int blockPixels;
    // The vector loops store whole cache lines: blocks then start on the
    // output row's line boundaries, and the words before the first are a
    // short block of their own.
    bool blocksOnCacheLines;
    // Integer sums, exact in any order, run down the image: each row from the
    // one above and a difference kernel (ConvolutionPlan::runningSum).
    bool runningSums;
};

ConvolutionSchedule scheduleConvolution(const ConvolutionPlan& plan, Isa isa);

// The words of an output row before its first full block: up to its first
// line boundary where blocks start on lines, else none.
inline int leadingWords(const ConvolutionSchedule& schedule, const uint32_t* outRow) {
    return schedule.blocksOnCacheLines ? wordsToCacheLine(outRow) : 0;
}
