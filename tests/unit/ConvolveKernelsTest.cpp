#include "convolution/Engine.h"
#include "convolution/Plan.h"
#include "convolution/Schedule.h"
#include "ConvolutionFilter.h"
#include "IsaTest.h"
#include "LiteralFilters.h"
#include "PlacedSurface.h"
#include "SplitPools.h"
#include "simd/TapLoopsAvx2.h"
#include "simd/TapLoopsAvx512.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Exposes the protected convolve for arbitrary kernels.
class AnyKernelFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface*) override { return nullptr; }
    using ConvolutionFilter::convolve;
};

ConvolutionPlan planOf(const std::vector<double>& weights, int w, int h, double factor = 1.0, double bias = 0.0) {
    return planConvolution(ConvolutionKernel{w, h, weights.data(), factor, bias});
}

// The narrowest exact way is chosen from the values; the bounds are
// 255 * sum |weight| <= 32767 for int16 and <= 2^31 - 1 for int32. A line of
// equal weights down a column or a diagonal becomes a running sum.
TEST(PlanConvolution, AccumulationFromTheWeightsAlone) {
    auto line = [](int size, int dx) {
        std::vector<double> kernel(static_cast<size_t>(size) * static_cast<size_t>(size), 0.0);
        for (int i = 0; i < size; ++i) {
            const int column = dx > 0 ? i : dx < 0 ? size - 1 - i : size / 2;
            kernel[static_cast<size_t>(i * size + column)] = 3.0;
        }
        return kernel;
    };
    const std::vector<double> motion = line(9, 1);
    std::vector<double> bound16(128, 1.0);
    const struct {
        std::vector<double> weights;
        int w, h;
        Accumulation accumulation;
        bool shared;
        bool running;
        int shift;
    } cases[] = {
        {{-1, -1, -2, 8, -2, -1, -1, 0, 0}, 3, 3, Accumulation::Int16, false, false, 0},
        {{-1, -1, 0, -1, 0, 1, 0, 1, 1}, 3, 3, Accumulation::Int16, false, false, 0},
        {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 3, Accumulation::Int16, false, false, 0},
        {motion, 9, 9, Accumulation::Int16, false, true, 1},
        {line(9, -1), 9, 9, Accumulation::Int16, false, true, -1},
        {line(7, 0), 7, 7, Accumulation::Int16, false, true, 0},
        {std::vector<double>(9, 1.0), 9, 1, Accumulation::Int16, false, false, 0},
        {line(5, 1), 5, 5, Accumulation::Int16, false, false, 0},  // 2 + 1 taps are more than half of 5
        {line(41, 1), 41, 41, Accumulation::Int16, false, false, 0},  // the running sums would leave int16
        {{0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0}, 3, 3, Accumulation::Double, true, false, 0},
        {bound16, 128, 1, Accumulation::Int16, false, false, 0},
        {{127, -1, -0.0}, 3, 1, Accumulation::Int16, false, false, 0},
        {{127, -2}, 2, 1, Accumulation::Int32, false, false, 0},
        {{8421504}, 1, 1, Accumulation::Int32, false, false, 0},
        {{8421505}, 1, 1, Accumulation::Double, true, false, 0},
        {{8421505, 1}, 2, 1, Accumulation::Double, false, false, 0},
        {{0.5, 0.25}, 1, 2, Accumulation::Double, false, false, 0},
        {{0.5, -0.0, 0.5, 0.0}, 2, 2, Accumulation::Double, true, false, 0},
        {{1e300, 2}, 2, 1, Accumulation::Double, false, false, 0},
    };
    for (const auto& c : cases) {
        const ConvolutionPlan plan = planOf(c.weights, c.w, c.h);
        const std::string which = std::to_string(c.w) + "x" + std::to_string(c.h) + ", first weight " +
                                  std::to_string(c.weights[0]);
        EXPECT_EQ(plan.accumulation, c.accumulation) << which;
        EXPECT_EQ(plan.sharedWeight, c.shared) << which;
        EXPECT_EQ(plan.runningSum, c.running) << which;
        if (c.running) {
            EXPECT_EQ(plan.runningShift, c.shift) << which;
        }
        // The engine sizes its tap lists and forms shared products from these.
        int taps = 0;
        double first = 0.0;
        for (double weight : c.weights) {
            if (weight == 0.0) continue;
            if (taps++ == 0) first = weight;
        }
        EXPECT_EQ(plan.taps, taps) << which;
        EXPECT_EQ(plan.weight, first) << which;
    }
    EXPECT_EQ(planOf({0.0, -0.0}, 2, 1).taps, 0);
    EXPECT_EQ(planOf({1.0}, -1, 1).taps, 0);
}

// An offset needs factor exactly 1 and an integral bias (0 for double sums),
// a multiply-high int16 sums and a candidate that matches for every reachable
// sum, the int clamp every reachable value well inside int.
TEST(PlanConvolution, FinishFromFactorAndBias) {
    const std::vector<double> edge = {-1, -1, -2, 8, -2, -1, -1, 0, 0};
    const std::vector<double> mean(9, 1.0);
    const std::vector<double> blur = {0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0};
    const std::vector<double> wide = {-1, -1, -2, 200, -2, -1, -1, 0, 0};  // int32 sums
    const struct {
        const std::vector<double>& weights;
        double factor, bias;
        Finish finish;
    } cases[] = {
        {edge, 1.0, 0.0, Finish::Offset},       {edge, 1.0, 128.0, Finish::Offset},
        {edge, 1.0, -0.0, Finish::Offset},      {edge, 1.0, 0.5, Finish::Bounded},
        {edge, 1.0 / 9.0, 0.0, Finish::Scaled}, {mean, 1.0 / 9.0, 0.0, Finish::Scaled},
        {mean, 0.3, 0.5, Finish::Bounded},      {edge, -3.0, 7.0, Finish::Bounded},
        {edge, 1.0, 40000.0, Finish::Bounded},  {edge, 1e7, 0.0, Finish::Clamped},
        {edge, 1.0, 1e10, Finish::Clamped},     {wide, 1.0, 40000.0, Finish::Offset},
        {wide, 1.0 / 9.0, 0.0, Finish::Bounded}, {blur, 1.0, 0.0, Finish::Offset},
        {blur, 1.0, 128.0, Finish::Bounded},    {blur, 2.0, 0.0, Finish::Bounded},
        {blur, 1e300, 0.0, Finish::Clamped},    {blur, std::nan(""), 0.0, Finish::Clamped},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planOf(c.weights, 3, 3, c.factor, c.bias).finish, c.finish)
            << c.weights[3] << ": " << c.factor << ", " << c.bias;
    }
}

// The schedule of a plan on an instruction set: the vector loops it runs
// follow the sums, the finish and the instruction set; the baseline has none
// and never moves its blocks onto cache lines.
TEST(ScheduleConvolution, LoopsFollowTheSumsAndTheInstructionSet) {
    const std::vector<double> edge = {-1, -1, -2, 8, -2, -1, -1, 0, 0};
    const std::vector<double> blur = {0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0};
    std::vector<double> motion(81, 0.0);
    for (int i = 0; i < 9; ++i) motion[static_cast<size_t>(i * 9 + i)] = 3.0;
    const ConvolutionPlan int16 = planOf(edge, 3, 3);
    const ConvolutionPlan int16Bounded = planOf(edge, 3, 3, 1.0, 0.5);
    const ConvolutionPlan running = planOf(motion, 9, 9);
    const ConvolutionPlan int32 = planOf({127, -2}, 2, 1);
    const ConvolutionPlan doubles = planOf(blur, 3, 3);
    const ConvolutionPlan doublesClamped = planOf(blur, 3, 3, 1e300);
    ASSERT_TRUE(running.runningSum);
    ASSERT_EQ(int16Bounded.finish, Finish::Bounded);
    ASSERT_EQ(doublesClamped.finish, Finish::Clamped);
    for (const ConvolutionPlan* plan : {&int16, &int16Bounded, &running, &int32, &doubles, &doublesClamped}) {
        for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
            const ConvolutionSchedule schedule = scheduleConvolution(*plan, isa);
            const bool vector = KELVOR_HAVE_AVX2_CLONES && isa != Isa::Baseline;
            EXPECT_EQ(schedule.isa, vector ? isa : Isa::Baseline) << isaName(isa);
            EXPECT_EQ(schedule.blocksOnCacheLines, vector) << isaName(isa);
            EXPECT_EQ(schedule.runningSums, plan->runningSum) << isaName(isa);
            EXPECT_GT(schedule.blockPixels, 0);
            EXPECT_LE(schedule.blockPixels, kBlockPixels);
            if (!vector) {
                EXPECT_FALSE(schedule.loops.doubleRow || schedule.loops.doubleTaps || schedule.loops.int16Taps ||
                             schedule.loops.int16Row);
            }
        }
    }
#if KELVOR_HAVE_AVX2_CLONES
    const struct {
        const char* name;
        const ConvolutionPlan& plan;
        Isa isa;
        TapLoopSet loops;
    } cases[] = {
        {"int16", int16, Isa::Avx2, {nullptr, nullptr, int16TapsAvx2, int16RowAvx2}},
        {"int16", int16, Isa::Avx512, {nullptr, nullptr, int16TapsAvx2, int16RowAvx2}},
        {"int16 bounded", int16Bounded, Isa::Avx512, {nullptr, nullptr, nullptr, int16RowAvx2}},
        {"running", running, Isa::Avx512, {nullptr, nullptr, int16TapsAvx2, int16RowAvx2}},
        {"int32", int32, Isa::Avx512, {nullptr, nullptr, nullptr, nullptr}},
        {"double", doubles, Isa::Avx2, {nullptr, doubleTapsAvx2, nullptr, nullptr}},
        {"double", doubles, Isa::Avx512, {doubleRowAvx512, doubleTapsAvx512, nullptr, nullptr}},
        {"double clamped", doublesClamped, Isa::Avx512, {doubleRowAvx512, nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        const TapLoopSet loops = scheduleConvolution(c.plan, c.isa).loops;
        EXPECT_EQ(loops.doubleRow, c.loops.doubleRow) << c.name << " on " << isaName(c.isa);
        EXPECT_EQ(loops.doubleTaps, c.loops.doubleTaps) << c.name << " on " << isaName(c.isa);
        EXPECT_EQ(loops.int16Taps, c.loops.int16Taps) << c.name << " on " << isaName(c.isa);
        EXPECT_EQ(loops.int16Row, c.loops.int16Row) << c.name << " on " << isaName(c.isa);
    }
#endif
}

// Why zero weights may be left out: the sum starts at +0.0, channels are never
// negative, so a zero weight's product is +0.0 or -0.0, the running sum never
// becomes -0.0, and adding a zero leaves it bit for bit as it was.
TEST(ZeroWeights, LeavingThemOutKeepsEverySumToTheBit) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> real(-3.0, 3.0);
    for (int trial = 0; trial < 20000; ++trial) {
        double full = 0.0;
        double skipped = 0.0;
        const int taps = 1 + static_cast<int>(rng() % 81);
        for (int i = 0; i < taps; ++i) {
            const uint32_t pick = rng() % 6;
            const double k = pick == 0 ? 0.0 : pick == 1 ? -0.0 : pick == 2 ? std::round(real(rng)) : real(rng);
            const double channel = rng() % 3 == 0 ? 0.0 : static_cast<double>(rng() % 256);
            const double product = channel * k;
            full += product;
            if (k != 0.0) skipped += product;
        }
        ASSERT_EQ(std::memcmp(&full, &skipped, sizeof full), 0) << full << " vs " << skipped;
    }
}

TEST(ConvolutionChannel, TruncatesThenClamps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double sum, factor, bias;
        uint32_t expected;
    } cases[] = {
        {0.0, 1.0, 0.0, 0},        {-0.0, -1.0, 0.0, 0},     {254.999, 1.0, 0.0, 254}, {255.0, 1.0, 0.0, 255},
        {255.99, 1.0, 0.0, 255},   {256.0, 1.0, 0.0, 255},   {-0.99, 1.0, 0.0, 0},     {-1.0, 1.0, 0.0, 0},
        {1e300, 1e300, 0.0, 255},  {-1e300, 1e300, 0.0, 0},  {inf, 1.0, 0.0, 255},    {-inf, 1.0, 0.0, 0},
        {nan, 1.0, 0.0, 0},        {0.0, inf, 0.0, 0},       {9.0, 1.0 / 9.0, 0.0, 1}, {100.0, 1.0, 28.5, 128},
        {3.0, 0.1, 0.0, 0},        {10.0, 0.1, 0.0, 1},      {-3.0, -1.0, 1.5, 4},     {2295.0, 1.0 / 9.0, 0.0, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convolutionChannel(c.sum, c.factor, c.bias), c.expected)
            << c.sum << " * " << c.factor << " + " << c.bias;
    }
}

// Random kernels, each drawn for one plan, through convolve, against the
// literal definition. A fifth of the weights are +0.0 and a fifth -0.0.
enum class WeightKind {
    SmallInteger,
    SharedSmallInteger,
    LargeInteger,
    SharedLargeInteger,
    HugeInteger,
    Real,
    SharedReal,
    Line,
    // Non-negative weights adding up to less than 1, a blur's: sums that
    // never leave the channel range.
    Average,
};

// A line of one small integer weight down a column or a diagonal (what a
// running sum takes), with a stray weight now and then (which it must not).
std::vector<double> randomLine(int kw, int kh, std::mt19937& rng) {
    std::vector<double> kernel(static_cast<size_t>(kw) * static_cast<size_t>(kh), 0.0);
    const double weight = static_cast<double>(static_cast<int>(rng() % 7) - 3);
    const int dx = static_cast<int>(rng() % 3) - 1;
    const int x0 = static_cast<int>(rng() % static_cast<uint32_t>(kw));
    for (int ky = 0; ky < kh; ++ky) {
        const int kx = ((x0 + dx * ky) % kw + kw) % kw;
        kernel[static_cast<size_t>(ky * kw + kx)] = weight == 0.0 ? 1.0 : weight;
    }
    if (rng() % 4 == 0) kernel[rng() % kernel.size()] = static_cast<double>(static_cast<int>(rng() % 5) - 2);
    return kernel;
}

std::vector<double> randomKernel(WeightKind kind, int count, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    auto small = [&] { return static_cast<double>(static_cast<int>(rng() % 9) - 4); };
    auto large = [&] { return static_cast<double>(static_cast<int>(rng() % 4001) - 2000); };
    const double sharedSmall = 1.0 + static_cast<double>(rng() % 4);
    const double sharedLarge = large();
    const double sharedReal = unit(rng) * 3.0;
    const bool equalShares = rng() % 2 == 0;
    std::vector<double> kernel(static_cast<size_t>(count));
    for (double& k : kernel) {
        switch (rng() % 5) {
        case 0: k = 0.0; continue;
        case 1: k = -0.0; continue;
        default: break;
        }
        switch (kind) {
        case WeightKind::SmallInteger: k = small(); break;
        case WeightKind::SharedSmallInteger: k = -sharedSmall; break;
        case WeightKind::LargeInteger: k = large(); break;
        case WeightKind::SharedLargeInteger: k = sharedLarge; break;
        case WeightKind::HugeInteger: k = std::ldexp(large(), 30); break;
        case WeightKind::Real: k = unit(rng) * 4.0; break;
        case WeightKind::SharedReal: k = sharedReal; break;
        case WeightKind::Line: break;
        case WeightKind::Average:
            k = (equalShares ? 1.0 : 0.75 + 0.25 * unit(rng)) / static_cast<double>(count);
            break;
        }
    }
    return kernel;
}

using ConvolveKernelsTest = IsaTest;

TEST_P(ConvolveKernelsTest, RandomKernelsMatchLiteral) {
    std::mt19937 rng(7);
    SplitPools split;
    int seenAccumulation[3][2] = {};
    int seenFinish[4] = {};
    int seenRunning = 0;
    constexpr int kinds = 9;
    for (int trial = 0; trial < 648; ++trial) {
        const WeightKind kind = static_cast<WeightKind>(trial % kinds);
        const int kw = 1 + static_cast<int>(rng() % 9);
        // A running sum needs a line of at least six taps.
        const int kh = kind == WeightKind::Line ? 6 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 9);
        const std::vector<double> kernel =
            kind == WeightKind::Line ? randomLine(kw, kh, rng) : randomKernel(kind, kw * kh, rng);
        double absSum = 0.0;
        for (double k : kernel) absSum += std::fabs(k);
        // Factor and bias: the integer ones, sums scaled into the channel range
        // (with some that clamp either way), and factors far too large.
        const double spread = std::uniform_real_distribution<double>(-0.5, 2.0)(rng);
        const double scale = spread / (absSum > 0.0 ? absSum / 2.0 : 1.0);
        const double realBias = std::uniform_real_distribution<double>(-200.0, 300.0)(rng);
        const double integerBias = static_cast<double>(static_cast<int>(rng() % 601) - 300);
        double factor = scale;
        double bias = realBias;
        switch (trial / kinds % 6) {
        case 0: factor = 1.0; bias = 0.0; break;
        case 1: factor = 1.0; bias = integerBias; break;
        case 2: factor = scale * 1e12; break;
        case 3: factor = 1.0 / static_cast<double>(1 + rng() % 16); bias = std::round(integerBias / 4.0); break;
        default: break;
        }
        // Mostly small images, some under the kernel, some wider than the engine's block.
        const bool wide = trial % 10 == 0;
        const int w = wide ? 250 + static_cast<int>(rng() % 300) : 1 + static_cast<int>(rng() % 24);
        const int h = wide ? 1 + static_cast<int>(rng() % 4) : 1 + static_cast<int>(rng() % 24);
        const TestImage image = randomImage(w, h, static_cast<uint32_t>(trial));

        const ConvolutionPlan plan = planConvolution(ConvolutionKernel{kw, kh, kernel.data(), factor, bias});
        ++seenAccumulation[static_cast<int>(plan.accumulation)][plan.sharedWeight];
        ++seenFinish[static_cast<int>(plan.finish)];
        seenRunning += plan.runningSum;

        // Every pairing of source and output placement, over the trials.
        const size_t sourceOffset = kPlacements[trial % 4];
        const size_t outputOffset = kPlacements[trial / 4 % 4];
        const PlacedPixels sourcePixels(w, h, sourceOffset);
        sourcePixels.copyFrom(image);
        const TestSurface source(sourcePixels.surface(SDL_PIXELFORMAT_ARGB8888));
        PlacedOutput<AnyKernelFilter> filter(outputOffset);
        // And every thread count, in bands down to one row.
        const int threads = trial / 16 % 4;
        const FilterPoolScope pool(split.pools[threads]);
        const TestSurface out(filter.convolve(source.get(), kw, kh, kernel.data(), factor, bias));
        ASSERT_TRUE(out);
        ASSERT_EQ(fromSurface(out.get()), literalConvolve(image, kw, kh, kernel.data(), factor, bias))
            << "trial " << trial << ": " << kw << "x" << kh << " kernel on " << w << "x" << h << ", source +"
            << sourceOffset << ", output +" << outputOffset << ", " << SplitPools::kThreads[threads]
            << " threads, factor " << factor
            << ", bias " << bias << ", accumulation " << static_cast<int>(plan.accumulation) << ", shared "
            << plan.sharedWeight << ", running " << plan.runningSum << ", finish " << static_cast<int>(plan.finish);
    }
    // Integer weights always multiply per tap.
    const struct {
        Accumulation accumulation;
        bool shared;
    } paths[] = {{Accumulation::Int16, false},
                 {Accumulation::Int32, false},
                 {Accumulation::Double, false},
                 {Accumulation::Double, true}};
    for (const auto& path : paths) {
        EXPECT_GE(seenAccumulation[static_cast<int>(path.accumulation)][path.shared], 10)
            << "accumulation " << static_cast<int>(path.accumulation) << ", shared " << path.shared;
    }
    for (int f = 0; f < 4; ++f) EXPECT_GE(seenFinish[f], 10) << "finish " << f;
    EXPECT_GE(seenRunning, 10) << "running sums";
}

// Sums as large as the integer bounds allow: white images and images of only 0
// and 255 under kernels whose |weights| add up to the int16 and int32 limits,
// and just past the int32 one.
TEST_P(ConvolveKernelsTest, SumsAtTheIntegerBounds) {
    auto spread = [](int count, double total) {
        std::vector<double> kernel(static_cast<size_t>(count), std::floor(total / count));
        kernel.back() += total - std::floor(total / count) * count;
        return kernel;
    };
    std::vector<double> mixed = spread(9, 128.0);
    mixed[4] = -mixed[4];
    const struct {
        int w, h;
        std::vector<double> kernel;
        double factor;
        Accumulation accumulation;
    } cases[] = {
        {1, 1, {128.0}, 1.0 / 128.0, Accumulation::Int16},
        {3, 3, spread(9, 128.0), 1.0 / 128.0, Accumulation::Int16},
        {3, 3, mixed, 1.0 / 100.0, Accumulation::Int16},
        {1, 1, {-128.0}, -1.0 / 128.0, Accumulation::Int16},
        {11, 11, spread(121, 121.0), 1.0 / 121.0, Accumulation::Int16},
        {1, 1, {129.0}, 1.0 / 129.0, Accumulation::Int32},
        {9, 9, spread(81, 8421504.0), 1.0 / 8421504.0, Accumulation::Int32},
        {3, 3, spread(9, -8421504.0), -1.0 / 8421504.0, Accumulation::Int32},
        {9, 9, spread(81, 8430000.0), 1.0 / 8430000.0, Accumulation::Double},
    };
    TestImage white = blankImage(13, 12, 0x00FFFFFFu);
    TestImage extremes = randomImage(13, 12, 99);
    for (uint32_t& p : extremes.px) {
        p = (p & 0x010000u ? 0xFF0000u : 0) | (p & 0x0100u ? 0xFF00u : 0) | (p & 0x01u ? 0xFFu : 0);
    }
    AnyKernelFilter filter;
    for (const auto& c : cases) {
        EXPECT_EQ(planConvolution(ConvolutionKernel{c.w, c.h, c.kernel.data(), c.factor, 0.0}).accumulation,
                  c.accumulation);
        for (const TestImage* image : {&white, &extremes}) {
            TestSurface source = toSurface(*image);
            TestSurface out(filter.convolve(source.get(), c.w, c.h, c.kernel.data(), c.factor, 0.0));
            ASSERT_TRUE(out);
            EXPECT_EQ(fromSurface(out.get()), literalConvolve(*image, c.w, c.h, c.kernel.data(), c.factor, 0.0))
                << c.w << "x" << c.h << " kernel, |weights| " << c.kernel[0] << "...";
        }
    }
}

// The mean of 3 x 3 with factor 1/190 and bias -8: the first multiply-high
// candidate, floor(65536 / 190) = 344, gives the right channel for every sum
// up to 1709 and at the top, 2295, but not at 1710 = 9 * 190 nor at 2286 =
// 9 * 254. Only a check over every reachable sum turns it down.
TEST_P(ConvolveKernelsTest, ScaledFinishHoldsAtHighSumsToo) {
    const std::vector<double> ones(9, 1.0);
    const double factor = 1.0 / 190.0;
    const double bias = -8.0;
    ASSERT_EQ(planConvolution(ConvolutionKernel{3, 3, ones.data(), factor, bias}).finish, Finish::Scaled);
    // Bands of three rows of one level each: the middle row's sums are 9 * level.
    TestImage image = blankImage(20, 3 * 256);
    for (int y = 0; y < image.h; ++y) {
        const uint32_t v = static_cast<uint32_t>(y / 3);
        for (int x = 0; x < image.w; ++x) image.at(x, y) = v << 16 | v << 8 | v;
    }
    TestSurface source = toSurface(image);
    AnyKernelFilter filter;
    TestSurface out(filter.convolve(source.get(), 3, 3, ones.data(), factor, bias));
    ASSERT_TRUE(out);
    EXPECT_EQ(fromSurface(out.get()), literalConvolve(image, 3, 3, ones.data(), factor, bias));
}

// Every tap count a one-pass kernel can have (1 to 9 non-zero weights of a
// 3 x 3 kernel), under each kind of sum and finish, on rows of whole vectors
// plus a remainder, with the taps' columns on both sides of the centre.
TEST_P(ConvolveKernelsTest, EveryTapCountOfOnePass) {
    const TestImage image = randomImage(53, 5, 21);
    TestSurface source = toSurface(image);
    AnyKernelFilter filter;
    const struct {
        const char* name;
        double first;  // the first tap's weight, then each next one...
        double step;   // ...this much more, 0 for one shared weight
        double factor;
        double bias;
        Accumulation accumulation;
        bool shared;
        Finish finish;
    } kinds[] = {
        {"int16 offset", 3.0, -2.0, 1.0, 40.0, Accumulation::Int16, false, Finish::Offset},
        {"int16 scaled", 1.0, 0.0, 1.0 / 9.0, 0.0, Accumulation::Int16, false, Finish::Scaled},
        {"double shared", 0.2, 0.0, 1.0, 0.0, Accumulation::Double, true, Finish::Offset},
        {"double scaled", 0.3, -0.17, 0.7, 12.5, Accumulation::Double, false, Finish::Bounded},
    };
    // Taps are switched on in an order that spreads them over the rows and columns.
    const int order[9] = {4, 1, 3, 5, 7, 0, 8, 2, 6};
    for (const auto& kind : kinds) {
        for (int count = 1; count <= 9; ++count) {
            double kernel[9] = {};
            for (int i = 0; i < count; ++i) kernel[order[i]] = kind.first + kind.step * i;
            const ConvolutionPlan plan = planConvolution(ConvolutionKernel{3, 3, kernel, kind.factor, kind.bias});
            ASSERT_EQ(plan.accumulation, kind.accumulation) << kind.name << ", " << count << " taps";
            const bool oneWeight = count == 1 && kind.accumulation == Accumulation::Double;
            ASSERT_EQ(plan.sharedWeight, kind.shared || oneWeight) << kind.name << ", " << count << " taps";
            ASSERT_EQ(plan.finish, kind.finish) << kind.name << ", " << count << " taps";
            TestSurface out(filter.convolve(source.get(), 3, 3, kernel, kind.factor, kind.bias));
            ASSERT_TRUE(out);
            EXPECT_EQ(fromSurface(out.get()), literalConvolve(image, 3, 3, kernel, kind.factor, kind.bias))
                << kind.name << ", " << count << " taps";
        }
    }
}

// Wide rows, with the padded columns on both sides and a vector loop's
// remainder narrower than the kernel: widths on either side of 512 and 1024
// columns, under kernels of every kind and width.
TEST_P(ConvolveKernelsTest, WideRows) {
    std::mt19937 rng(11);
    const int widths[] = {511, 512, 513, 516, 1023, 1027};
    const int kernelWidths[] = {1, 3, 4, 9};
    int next = 0;
    for (const int w : widths) {
        for (const int kw : kernelWidths) {
            const WeightKind kind = static_cast<WeightKind>(next++ % 9);
            const int kh = kind == WeightKind::Line ? 6 : 3;
            const std::vector<double> kernel =
                kind == WeightKind::Line ? randomLine(kw, kh, rng) : randomKernel(kind, kw * kh, rng);
            const TestImage image = randomImage(w, 4, static_cast<uint32_t>(w * 10 + kw));
            TestSurface source = toSurface(image);
            AnyKernelFilter filter;
            TestSurface out(filter.convolve(source.get(), kw, kh, kernel.data(), 1.0, 0.0));
            ASSERT_TRUE(out);
            ASSERT_EQ(fromSurface(out.get()), literalConvolve(image, kw, kh, kernel.data(), 1.0, 0.0))
                << kw << "x" << kh << " kernel of kind " << static_cast<int>(kind) << " on " << w << "x4";
        }
    }
}

// Even kernel sizes put the centre right of and below the middle (half = size / 2).
TEST_P(ConvolveKernelsTest, EvenKernelCentre) {
    const double kernel[2 * 2] = {0, 0, 0, 1};
    TestImage image = randomImage(5, 4, 11);
    TestSurface source = toSurface(image);
    AnyKernelFilter filter;
    TestSurface out(filter.convolve(source.get(), 2, 2, kernel, 1.0, 0.0));
    ASSERT_TRUE(out);
    const TestImage result = fromSurface(out.get());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(result.at(x, y), image.at(x, y) | 0xFF000000u) << x << "," << y;
    }
}

// A kernel with no taps at all leaves every sum at +0.0: the result is the bias alone.
TEST_P(ConvolveKernelsTest, EmptyKernelGivesTheBias) {
    const TestImage image = randomImage(3, 2, 5);
    TestSurface source = toSurface(image);
    AnyKernelFilter filter;
    const double none[1] = {0.0};
    for (int size : {0, -1}) {
        TestSurface out(filter.convolve(source.get(), size, 3, none, 2.0, 77.9));
        ASSERT_TRUE(out);
        EXPECT_EQ(fromSurface(out.get()), literalConvolve(image, size, 3, none, 2.0, 77.9));
        EXPECT_EQ(fromSurface(out.get()).px[0], 0xFF4D4D4Du);
    }
}

KELVOR_INSTANTIATE_FOR_EACH_ISA(ConvolveKernelsTest);

}  // namespace
