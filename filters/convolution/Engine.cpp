#include "convolution/Engine.h"

#include "convolution/RowDriver.h"
#include "convolution/Schedule.h"
#include "convolution/Variants.h"
#include "simd/CpuDispatch.h"

#include <cstddef>
#include <memory>
#include <new>

// The call in order: the plan (what to compute, convolution/Plan.h), the
// schedule for it on the active instruction set (how, convolution/Schedule.h),
// the parts the row driver works with, then the row driver of the schedule's
// build (convolution/RowDriver.h).

namespace {

template <class Sample, bool SharedWeight, bool Running, Finish F>
bool convolveVariant(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel,
                     const ConvolutionPlan& plan, const ConvolutionSchedule& schedule);
void fill(const PixelRows& target, uint32_t word);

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

template <class Sample, bool SharedWeight, bool Running, Finish F>
bool convolveVariant(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel,
                     const ConvolutionPlan& plan, const ConvolutionSchedule& schedule) {
    KernelTaps<Sample> taps;
    if (!taps.collect(kernel, plan.taps, Running, plan.runningShift)) return false;
    PlaneRing<Sample> ring;
    const RingShape shape = ringShape(kernel.width, kernel.height, tapOrigin(Running));
    // Blocks then start on lines of the planes too, where the first output
    // row's do; so do every row's when the rows are whole lines apart.
    const int lineColumn = leadingWords(schedule, reinterpret_cast<const uint32_t*>(target.pixels));
    if (!ring.allocate(source, shape, schedule.loops.doubleRow, schedule.loops.int16Row,
                       static_cast<Sample>(plan.weight), lineColumn)) {
        return false;
    }
    std::unique_ptr<Sample[]> runningSums;
    if (Running) {
        runningSums.reset(new (std::nothrow) Sample[6 * ring.stride()]);
        if (!runningSums) return false;
    }

    ConvolutionRowsJob<Sample> job;
    job.target = target;
    job.ring = &ring;
    job.taps = &taps;
    job.runningSums = runningSums.get();
    job.finish.factor = kernel.factor;
    job.finish.bias = kernel.bias;
    job.finish.multiplier = plan.multiplier;
    job.finish.offset = plan.offset;
    job.schedule = schedule;
    kRowBuilds<Sample, SharedWeight, Running, F>[schedule.isa](job);
    return true;
}

void fill(const PixelRows& target, uint32_t word) {
    for (int y = 0; y < target.height; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(target.pixels + static_cast<size_t>(y) * target.pitch);
        for (int x = 0; x < target.width; ++x) out[x] = word;
    }
}

}  // namespace
