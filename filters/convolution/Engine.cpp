#include "convolution/Engine.h"

#include "convolution/RowDriver.h"
#include "convolution/Schedule.h"
#include "convolution/Variants.h"
#include "parallel/WorkerPool.h"
#include "simd/CpuDispatch.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

// The call in order: the plan (what to compute, convolution/Plan.h), the
// schedule for it on the active instruction set (how, convolution/Schedule.h),
// the parts the row driver works with, then the row driver of the schedule's
// build (convolution/RowDriver.h), once per band of output rows on the filter
// pool (parallel/WorkerPool.h). A band's ring starts at its own first row, so
// every output row sees the same source rows, wrapped the same way, as in one
// band: band boundaries change no bit.

namespace {

template <class Sample, bool SharedWeight, bool Running, Finish F>
bool convolveVariant(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel,
                     const ConvolutionPlan& plan, const ConvolutionSchedule& schedule);
void fill(const PixelRows& target, uint32_t word);
int minRowsPerBand(const PixelRows& target, const ConvolutionKernel& kernel);

// Bands are made no smaller than this many output bytes, nor than this many
// times the kernel's height: below either, the rows a band converts for its
// halo and handing it to a thread cost more than the thread saves
// (docs/performance.md).
constexpr size_t kMinConvolutionBandBytes = size_t{256} << 10;
constexpr int kHaloMultiple = 8;

}  // namespace

bool convolveWrapped(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel) {
    if (source.width <= 0 || source.height <= 0) return true;
    const ConvolutionPlan plan = planConvolution(kernel);
    if (plan.taps == 0) {
        // Every sum stays +0.0.
        const uint32_t c = convolutionChannel(0.0, kernel.factor, kernel.bias);
        fill(target, 0xFF000000u | c << 16 | c << 8 | c);
        return true;
    }
    // With a tap, the kernel's width and height are positive.
    const ConvolutionSchedule schedule = scheduleConvolution(plan, activeIsa());
#define KELVOR_CONVOLVE_VARIANT(Sample, SharedWeight, Running, F)                                      \
    if (isVariant<Sample, SharedWeight, Running, F>(plan, schedule.runningSums)) {                      \
        return convolveVariant<Sample, SharedWeight, Running, F>(source, target, kernel, plan, schedule); \
    }
    KELVOR_CONVOLUTION_VARIANTS(KELVOR_CONVOLVE_VARIANT)
#undef KELVOR_CONVOLVE_VARIANT
    // planConvolution makes no other plan (convolution/Variants.h); the general
    // variant would still give any other its bits.
    return convolveVariant<double, false, false, Finish::Clamped>(source, target, kernel, plan, schedule);
}

namespace {

// Output rows [begin, end) of the target, with a ring of their own.
template <class Sample>
struct ConvolutionBand {
    PlaneRing<Sample> ring;
    std::unique_ptr<Sample[]> runningSums;
    ConvolutionRowsJob<Sample> job;
};

template <class Sample, bool SharedWeight, bool Running, Finish F>
bool convolveVariant(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel,
                     const ConvolutionPlan& plan, const ConvolutionSchedule& schedule) {
    KernelTaps<Sample> taps;
    if (!taps.collect(kernel, plan.taps, Running, plan.runningShift)) return false;
    const RingShape shape = ringShape(kernel.width, kernel.height, tapOrigin(Running));
    const int bands = bandsFor(target.height, minRowsPerBand(target, kernel));
    // Every band's memory is had before any band runs, so that a failure
    // leaves the output unwritten.
    std::unique_ptr<ConvolutionBand<Sample>[]> work(new (std::nothrow) ConvolutionBand<Sample>[bands]);
    if (!work) return false;
    for (int i = 0; i < bands; ++i) {
        const int begin = static_cast<int>(static_cast<long long>(i) * target.height / bands);
        const int end = static_cast<int>(static_cast<long long>(i + 1) * target.height / bands);
        ConvolutionBand<Sample>& band = work[i];
        // The band's output row 0 is the target's row `begin`: its ring starts
        // that many source rows further down, wrapped as for the whole image.
        RingShape bandShape = shape;
        bandShape.firstRow += begin;
        const PixelRows rows{target.pixels + static_cast<size_t>(begin) * target.pitch, target.width, end - begin,
                             target.pitch};
        // Blocks then start on lines of the planes too, where the band's first
        // output row's do; so do every row's when the rows are whole lines apart.
        const int lineColumn = leadingWords(schedule, reinterpret_cast<const uint32_t*>(rows.pixels));
        if (!band.ring.allocate(source, bandShape, schedule.loops.doubleRow, schedule.loops.int16Row,
                                static_cast<Sample>(plan.weight), lineColumn)) {
            return false;
        }
        if (Running) {
            band.runningSums.reset(new (std::nothrow) Sample[6 * band.ring.stride()]);
            if (!band.runningSums) return false;
        }
        ConvolutionRowsJob<Sample>& job = band.job;
        job.target = rows;
        job.ring = &band.ring;
        job.taps = &taps;
        job.runningSums = band.runningSums.get();
        job.finish.factor = kernel.factor;
        job.finish.bias = kernel.bias;
        job.finish.multiplier = plan.multiplier;
        job.finish.offset = plan.offset;
        job.schedule = schedule;
    }
    const auto rowsOf = kRowBuilds<Sample, SharedWeight, Running, F>[schedule.isa];
    runBands(target.height, bands, [&](int i, int, int) { rowsOf(work[i].job); });
    return true;
}

void fill(const PixelRows& target, uint32_t word) {
    parallelRows(target.height, minRowsPerBand(target, ConvolutionKernel{1, 1, nullptr, 1.0, 0.0}),
                 [&](int begin, int end) {
                     for (int y = begin; y < end; ++y) {
                         uint32_t* out =
                             reinterpret_cast<uint32_t*>(target.pixels + static_cast<size_t>(y) * target.pitch);
                         for (int x = 0; x < target.width; ++x) out[x] = word;
                     }
                 });
}

int minRowsPerBand(const PixelRows& target, const ConvolutionKernel& kernel) {
    const size_t rowBytes = std::max<size_t>(1, target.pitch);
    const size_t byBytes = (kMinConvolutionBandBytes + rowBytes - 1) / rowBytes;
    return std::max(static_cast<int>(std::min<size_t>(byBytes, 1u << 30)), kHaloMultiple * kernel.height);
}

}  // namespace
