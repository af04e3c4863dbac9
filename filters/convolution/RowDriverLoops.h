#pragma once

#include "convolution/RowDriver.h"
#include "simd/CacheLines.h"
#include "simd/CompilerHints.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The convolution row by row: the ring follows the output row down the image,
// and each row is done in blocks of the schedule's size. A kernel of at most
// kMaxGroup taps (any 3 x 3) is one group: its sums stay in registers and are
// finished in the same pass. Everything here is inlined into each build of
// the driver (convolution/RowDriver.h), so the compiler's loops are compiled for
// each instruction set, and calls the schedule's vector loops where it has
// them.

static_assert(kMaxGroup <= kTapLoopMax, "one group must fit the vector tap loops");

// The helpers, defined below in the order the driver reaches them.
template <class Sample, bool SharedWeight, bool Running, Finish F>
KELVOR_ALWAYS_INLINE void convolveRows(const ConvolutionRowsJob<Sample>& job);
template <class Sample>
struct RowTaps;
template <class Sample>
KELVOR_ALWAYS_INLINE int groupTaps(const PlaneRing<Sample>& ring, const TapList<Sample>& list, int g, int c, int x,
                                   const Sample** src, Sample* k);
template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE void oneGroupBlock(const ConvolutionRowsJob<Sample>& job, const RowTaps<Sample>& row,
                                        int column, int n, uint32_t* out);
template <Finish F>
KELVOR_ALWAYS_INLINE int runningBlock(const ConvolutionRowsJob<int16_t>& job, const TapList<int16_t>& list,
                                      bool direct, const int16_t* above, int16_t* current, int x0, int n,
                                      uint32_t* out);
template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE int vectorTaps(const TapLoopSet& loops, const Sample* const* src, size_t stride,
                                    const Sample* k, int count, int n, ChannelFinish finish, uint32_t* out,
                                    Sample* keep = nullptr);

// The two builds (RowDriver.h), instantiated per group of variants in files
// that filters/CMakeLists.txt makes from RowBuild.cpp.in.
template <class Sample, bool SharedWeight, bool Running, Finish F>
void convolveRowsPortable(const ConvolutionRowsJob<Sample>& job) {
    convolveRows<Sample, SharedWeight, Running, F>(job);
}

#if KELVOR_HAVE_AVX2_CLONES
// The compiler's loops in 256-bit vectors, and the vector loops of the
// schedule, whose streaming stores are ordered before the caller reads.
template <class Sample, bool SharedWeight, bool Running, Finish F>
KELVOR_TARGET_AVX2 void convolveRowsAvx2(const ConvolutionRowsJob<Sample>& job) {
    convolveRows<Sample, SharedWeight, Running, F>(job);
    streamingStoresFinished();
}
#endif

template <class Sample, bool SharedWeight, bool Running, Finish F>
KELVOR_ALWAYS_INLINE void convolveRows(const ConvolutionRowsJob<Sample>& job) {
    static_assert(!Running || std::is_same_v<Sample, int16_t>, "running sums are int16");
    PlaneRing<Sample>& ring = *job.ring;
    const KernelTaps<Sample>& taps = *job.taps;
    const int w = job.target.width;
    const int h = job.target.height;
    const int block = job.schedule.blockPixels;
    ring.template start<SharedWeight>();

    const size_t sumsStride = ring.stride();  // as the planes', so a row of sums can serve as a tap
    Sample acc[3][kBlockPixels];
    const Sample* src[kMaxGroup];
    Sample k[kMaxGroup];
    for (int y = 0; y < h; ++y) {
        const uint8_t* ahead = ring.template advance<SharedWeight>(y);
        // A running sum starts each row from the row above, shifted, and adds
        // the difference kernel; its first row is summed directly.
        const bool direct = !Running || y == 0;
        const TapList<Sample>& list = direct ? taps.direct : taps.running;
        Sample* current = Running ? job.runningSums + static_cast<size_t>(y & 1) * 3 * sumsStride : nullptr;
        const Sample* above = Running ? job.runningSums + static_cast<size_t>((y + 1) & 1) * 3 * sumsStride : nullptr;

        RowTaps<Sample> rowTaps;
        if (!Running && list.groups == 1) {
            rowTaps.count = groupTaps(ring, list, 0, 0, 0, rowTaps.sources, rowTaps.weights);
        }

        uint32_t* out = reinterpret_cast<uint32_t*>(job.target.pixels + static_cast<size_t>(y) * job.target.pitch);
        const int lead = leadingWords(job.schedule, out);
        for (int x0 = 0, n = 0; x0 < w; x0 += n) {
            const int size = x0 == 0 && lead > 0 ? lead : block;
            n = w - x0 < size ? w - x0 : size;
            // The row that enters next is fetched while this one is computed.
            if (ahead) {
                const size_t bytesEnd = static_cast<size_t>(x0 + n) * 4;
                for (size_t byte = static_cast<size_t>(x0) * 4; byte < bytesEnd; byte += 64) {
                    KELVOR_PREFETCH(ahead + byte);
                }
            }
            if constexpr (!Running) {
                if (list.groups == 1) {
                    oneGroupBlock<Sample, SharedWeight, F>(job, rowTaps, x0, n, out + x0);
                    continue;
                }
            }
            int done = 0;
            if constexpr (Running) done = runningBlock<F>(job, list, direct, above, current, x0, n, out + x0);
            if (done == n) continue;
            // Multi-group kernels, and what a vector loop has left of the block.
            const int xs = x0 + done;
            const int m = n - done;
            Sample* channelSums[3];
            for (int c = 0; c < 3; ++c) {
                Sample* a = Running ? current + static_cast<size_t>(c) * sumsStride + 1 + xs : acc[c];
                channelSums[c] = a;
                if (!direct) {
                    const Sample* from = above + static_cast<size_t>(c) * sumsStride + 1 + xs - taps.shift;
                    for (int x = 0; x < m; ++x) a[x] = from[x];
                }
                for (int g = 0; g < list.groups; ++g) {
                    const int count = groupTaps(ring, list, g, c, xs, src, k);
                    if (direct && g == 0) {
                        addGroup<Sample, SharedWeight, true>(a, src, k, count, m);
                    } else {
                        addGroup<Sample, SharedWeight, false>(a, src, k, count, m);
                    }
                }
            }
            const Sample* __restrict ar = channelSums[0];
            const Sample* __restrict ag = channelSums[1];
            const Sample* __restrict ab = channelSums[2];
            uint32_t* __restrict o = out + xs;
            const ChannelFinish finish = job.finish;
            for (int x = 0; x < m; ++x) {
                o[x] = 0xFF000000u | finishChannel<F>(ar[x], finish) << 16 | finishChannel<F>(ag[x], finish) << 8 |
                       finishChannel<F>(ab[x], finish);
            }
        }
        if constexpr (Running) {
            for (int c = 0; c < 3; ++c) {
                Sample* row = current + static_cast<size_t>(c) * sumsStride;
                row[0] = row[w];
                row[w + 1] = row[1];
            }
        }
    }
}

// The taps of a kernel that is one group at column 0 of the current row, found
// once per row: each block only moves them to its own column.
template <class Sample>
struct RowTaps {
    const Sample* sources[kMaxGroup] = {};
    Sample weights[kMaxGroup];
    int count = 0;
};

// Where group g's taps read channel c for column x (the other channels
// follow `stride` apart), and their weights; returns the count.
template <class Sample>
KELVOR_ALWAYS_INLINE int groupTaps(const PlaneRing<Sample>& ring, const TapList<Sample>& list, int g, int c, int x,
                                   const Sample** src, Sample* k) {
    const int t0 = g == 0 ? 0 : list.groupEnd[g - 1];
    const int count = list.groupEnd[g] - t0;
    for (int i = 0; i < count; ++i) {
        const Tap<Sample>& tap = list.taps[t0 + i];
        src[i] = ring.plane(tap.row, c) + static_cast<size_t>(x) + static_cast<size_t>(tap.column);
        k[i] = tap.weight;
    }
    return count;
}

// A block of a kernel that is one group: one pass, through the vector loop
// where the schedule has one for these sums, the portable loop for the rest.
template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE void oneGroupBlock(const ConvolutionRowsJob<Sample>& job, const RowTaps<Sample>& row,
                                        int column, int n, uint32_t* out) {
    // Set beyond the count too: GCC cannot see that the tap loop of the count
    // reads no more.
    const Sample* src[kMaxGroup] = {};
    for (int i = 0; i < row.count; ++i) src[i] = row.sources[i] + column;
    const size_t stride = job.ring->stride();
    const int done = vectorTaps<Sample, SharedWeight, F>(job.schedule.loops, src, stride, row.weights, row.count, n,
                                                         job.finish, out);
    for (int i = 0; i < row.count; ++i) src[i] += done;
    if (done < n) {
        fusedGroup<Sample, SharedWeight, F>(out + done, src, stride, row.weights, row.count, n - done, job.finish);
    }
}

// A block of a running sum through the int16 vector loop when its taps fit:
// the row above, shifted, is one more tap of weight 1, and each sum is kept
// for the row below. Returns the pixels done (0 when the taps do not fit).
template <Finish F>
KELVOR_ALWAYS_INLINE int runningBlock(const ConvolutionRowsJob<int16_t>& job, const TapList<int16_t>& list,
                                      bool direct, const int16_t* above, int16_t* current, int x0, int n,
                                      uint32_t* out) {
    const int above1 = direct ? 0 : 1;
    if (!job.schedule.loops.int16Taps || list.groups != 1 || list.groupEnd[0] + above1 > kTapLoopMax) return 0;
    const int16_t* src[kTapLoopMax];
    int16_t k[kTapLoopMax];
    if (!direct) {
        src[0] = above + 1 + x0 - job.taps->shift;
        k[0] = 1;
    }
    const int count = above1 + groupTaps(*job.ring, list, 0, 0, x0, src + above1, k + above1);
    return vectorTaps<int16_t, false, F>(job.schedule.loops, src, job.ring->stride(), k, count, n, job.finish, out,
                                         current + 1 + x0);
}

// One group's taps through the schedule's vector loop for these sums, in
// whole vectors of pixels; returns how many pixels are done (none where it
// has no loop), the rest being left to the portable loop. `keep` (int16
// only) receives the sums as well, `stride` apart per channel.
template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE int vectorTaps(const TapLoopSet& loops, const Sample* const* src, size_t stride,
                                    const Sample* k, int count, int n, ChannelFinish finish, uint32_t* out,
                                    Sample* keep) {
    if constexpr (std::is_same_v<Sample, int16_t> && int16LoopFinishes(F)) {
        if (!loops.int16Taps) return 0;
        const int done = n / kTapLoopStep * kTapLoopStep;
        loops.int16Taps(Int16Taps{src, stride, k, count, keep},
                          Int16Finish{F == Finish::Scaled, static_cast<int16_t>(finish.multiplier),
                                        static_cast<int16_t>(finish.offset)},
                          done, out);
        return done;
    } else if constexpr (std::is_same_v<Sample, double> && doubleLoopFinishes(F)) {
        if (!loops.doubleTaps) return 0;
        const int done = n / kTapLoopStep * kTapLoopStep;
        loops.doubleTaps(DoubleTaps{src, stride, SharedWeight ? nullptr : k, count},
                       DoubleFinish{F == Finish::Bounded, finish.factor, finish.bias}, done, out);
        return done;
    } else {
        return 0;
    }
}
