/*
 * Picks the vector loops and block layout for one plan on one instruction set. The plan's sum type
 * and finish decide which of the set's loops are kept. A pointer left null makes the row driver do
 * that block in its portable tap loops.
 */
#include "convolution/Schedule.h"

#include "simd/TapLoopsAvx2.h"
#include "simd/TapLoopsAvx512.h"

namespace {

// The loops each instruction set has. AVX2 converts double rows with the
// compiler's loop; AVX-512 has its own and runs the AVX2 integer loops.
#if KELVOR_HAVE_AVX2_CLONES
constexpr ByIsa<TapLoopSet> kLoopSets{
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, doubleTapsAvx2, int16TapsAvx2, int16RowAvx2},
    {doubleRowAvx512, doubleTapsAvx512, int16TapsAvx2, int16RowAvx2},
};
#else
constexpr ByIsa<TapLoopSet> kLoopSets{};
#endif

}  // namespace

ConvolutionSchedule scheduleConvolution(const ConvolutionPlan& plan, Isa isa) {
    // Without clones a request for AVX-512 becomes Baseline, so blocks are not aligned to cache
    // lines either.
    const Isa runs = KELVOR_HAVE_AVX2_CLONES ? isa : Isa::Baseline;
    const TapLoopSet& set = kLoopSets[runs];
    const bool doubles = plan.accumulation == Accumulation::Double;
    const bool narrow = plan.accumulation == Accumulation::Int16;
    ConvolutionSchedule schedule;
    schedule.loops.doubleRow = doubles ? set.doubleRow : nullptr;
    // The tap loops also finish the sums, so they depend on the finish; row loops depend on the
    // sum type alone.
    schedule.loops.doubleTaps = doubles && doubleLoopFinishes(plan.finish) ? set.doubleTaps : nullptr;
    schedule.loops.int16Taps = narrow && int16LoopFinishes(plan.finish) ? set.int16Taps : nullptr;
    schedule.loops.int16Row = narrow ? set.int16Row : nullptr;
    schedule.isa = runs;
    schedule.blockPixels = kBlockPixels;
    schedule.blocksOnCacheLines = runs != Isa::Baseline;
    schedule.runningSums = plan.runningSum;
    return schedule;
}
