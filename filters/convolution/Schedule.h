#pragma once

#include "simd/CacheLines.h"
#include "convolution/Plan.h"
#include "simd/CpuDispatch.h"
#include "simd/TapLoopSet.h"

#include <cstdint>

// How the engine runs a plan on an instruction set, decided here once per
// call; what it computes is the plan's (ConvolutionPlan.h) and the same on
// every schedule.
//
// Output rows are done in blocks that stay in the first-level cache. Strips
// of columns, each all the way down, would keep the ring of rows in the
// first-level cache too, but measure slower than whole rows even for the
// AVX-512 blur (0.16 against 0.23 of memcpy): their short row pieces cost
// more in the TLB and the prefetchers than the cache saves. On AVX2, tiles of
// 256 to 2048 columns in bands of 16 to 64 rows, and converting the entering
// row block by block beside its taps, measure 5 to 15% slower too. The AVX2
// blur is bound by the loads of its tap loop (five per four pixels of a
// channel, one side load of every two splitting a cache line) and by its row
// conversion, which no schedule removes: side taps made from the centre loads
// by lane shuffles, additions spread over the FMA units, two or four output
// rows per pass sharing their centre loads (the sixteen registers then
// spill), and the entering row converted beside its taps with its source
// fetched ahead all measure the same or 3 to 11% slower. Fetching the
// entering row ahead matters most: without it the blur takes 40% longer.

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
