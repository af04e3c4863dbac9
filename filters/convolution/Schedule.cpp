#include "convolution/Schedule.h"

#include "simd/TapLoopsAvx2.h"
#include "simd/TapLoopsAvx512.h"

namespace {

// The loops each instruction set has. AVX2 converts double rows with the
// compiler's loop; AVX-512 has its own and runs the AVX2 integer loops.
#if KELVOR_HAVE_AVX2_CLONES
constexpr ByIsa<TapLoopSet> kLoopSets{
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, realTapsAvx2, integerTapsAvx2, integerRowAvx2},
    {doubleRowAvx512, realTapsAvx512, integerTapsAvx2, integerRowAvx2},
};
#else
constexpr ByIsa<TapLoopSet> kLoopSets{};
#endif

}  // namespace

ConvolutionSchedule scheduleConvolution(const ConvolutionPlan& plan, Isa isa) {
    const Isa runs = KELVOR_HAVE_AVX2_CLONES ? isa : Isa::Baseline;
    const TapLoopSet& set = kLoopSets[runs];
    const bool real = plan.accumulation == Accumulation::Double;
    const bool narrow = plan.accumulation == Accumulation::Int16;
    ConvolutionSchedule schedule;
    schedule.loops.doubleRow = real ? set.doubleRow : nullptr;
    schedule.loops.realTaps = real && realLoopFinishes(plan.finish) ? set.realTaps : nullptr;
    schedule.loops.integerTaps = narrow && integerLoopFinishes(plan.finish) ? set.integerTaps : nullptr;
    schedule.loops.integerRow = narrow ? set.integerRow : nullptr;
    schedule.isa = runs;
    schedule.blockPixels = kBlockPixels;
    schedule.blocksOnCacheLines = runs != Isa::Baseline;
    schedule.runningSums = plan.runningSum;
    return schedule;
}
