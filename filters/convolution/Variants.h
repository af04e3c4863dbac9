#pragma once

#include "convolution/Plan.h"

#include <cstdint>
#include <type_traits>

// The engine's variants, as X(Sample, SharedWeight, Running, Finish): the
// only combinations compiled, and every one planConvolution chooses. Sample
// is the plane element and the accumulator: the channel as an integer or a
// double, or, with SharedWeight, the channel times the one weight.
#define KELVOR_CONVOLUTION_VARIANTS(X) \
    KELVOR_INT16_VARIANTS(X)           \
    KELVOR_INT16_RUNNING_VARIANTS(X)   \
    KELVOR_INT16_SCALED_VARIANTS(X)    \
    KELVOR_INT32_VARIANTS(X)           \
    KELVOR_DOUBLE_VARIANTS(X)          \
    KELVOR_DOUBLE_SHARED_VARIANTS(X)   \
    KELVOR_DOUBLE_CLAMPED_VARIANTS(X)

// The groups, two variants each, each a translation unit per build of the
// row driver (filters/CMakeLists.txt), so that none takes long to compile.
#define KELVOR_INT16_VARIANTS(X)             \
    X(int16_t, false, false, Finish::Offset) \
    X(int16_t, false, false, Finish::Bounded)
#define KELVOR_INT16_RUNNING_VARIANTS(X)    \
    X(int16_t, false, true, Finish::Offset) \
    X(int16_t, false, true, Finish::Bounded)
#define KELVOR_INT16_SCALED_VARIANTS(X)      \
    X(int16_t, false, false, Finish::Scaled) \
    X(int16_t, false, true, Finish::Scaled)
#define KELVOR_INT32_VARIANTS(X)             \
    X(int32_t, false, false, Finish::Offset) \
    X(int32_t, false, false, Finish::Bounded)
#define KELVOR_DOUBLE_VARIANTS(X)           \
    X(double, false, false, Finish::Offset) \
    X(double, false, false, Finish::Bounded)
#define KELVOR_DOUBLE_SHARED_VARIANTS(X)   \
    X(double, true, false, Finish::Offset) \
    X(double, true, false, Finish::Bounded)
#define KELVOR_DOUBLE_CLAMPED_VARIANTS(X)    \
    X(double, false, false, Finish::Clamped) \
    X(double, true, false, Finish::Clamped)

template <class Sample>
constexpr Accumulation accumulationOf() {
    if constexpr (std::is_same_v<Sample, int16_t>) {
        return Accumulation::Int16;
    } else if constexpr (std::is_same_v<Sample, int32_t>) {
        return Accumulation::Int32;
    } else {
        static_assert(std::is_same_v<Sample, double>, "int16, int32 or double sums");
        return Accumulation::Double;
    }
}

// What the plan allows: a shared weight on double samples, running sums on
// int16, the multiply-high on int16, the clamp in double on doubles.
template <class Sample, bool SharedWeight, bool Running, Finish F>
constexpr bool plannable() {
    constexpr Accumulation a = accumulationOf<Sample>();
    return (!SharedWeight || a == Accumulation::Double) && (!Running || (a == Accumulation::Int16 && !SharedWeight)) &&
           (F != Finish::Scaled || a == Accumulation::Int16) && (F != Finish::Clamped || a == Accumulation::Double);
}

template <class Sample, bool SharedWeight, bool Running>
constexpr int plannableFinishes() {
    return plannable<Sample, SharedWeight, Running, Finish::Clamped>() +
           plannable<Sample, SharedWeight, Running, Finish::Bounded>() +
           plannable<Sample, SharedWeight, Running, Finish::Offset>() +
           plannable<Sample, SharedWeight, Running, Finish::Scaled>();
}

template <class Sample>
constexpr int plannableWith() {
    return plannableFinishes<Sample, false, false>() + plannableFinishes<Sample, false, true>() +
           plannableFinishes<Sample, true, false>() + plannableFinishes<Sample, true, true>();
}

// Each variant is one the plan can choose, and there are as many as it can
// choose; a variant listed twice would be compiled twice, which the
// compiler refuses: so every plannable combination is compiled.
#define KELVOR_CHECK_CONVOLUTION_VARIANT(Sample, SharedWeight, Running, F) \
    static_assert(plannable<Sample, SharedWeight, Running, F>(), "a combination the plan can choose");
KELVOR_CONVOLUTION_VARIANTS(KELVOR_CHECK_CONVOLUTION_VARIANT)
#undef KELVOR_CHECK_CONVOLUTION_VARIANT
#define KELVOR_COUNT_CONVOLUTION_VARIANT(Sample, SharedWeight, Running, F) +1
static_assert(plannableWith<int16_t>() + plannableWith<int32_t>() + plannableWith<double>() ==
                  0 KELVOR_CONVOLUTION_VARIANTS(KELVOR_COUNT_CONVOLUTION_VARIANT),
              "every combination the plan can choose is compiled");
#undef KELVOR_COUNT_CONVOLUTION_VARIANT

// Whether `plan`, run down the image or not, is this variant.
template <class Sample, bool SharedWeight, bool Running, Finish F>
constexpr bool isVariant(const ConvolutionPlan& plan, bool runningSums) {
    return plan.accumulation == accumulationOf<Sample>() && plan.sharedWeight == SharedWeight &&
           runningSums == Running && plan.finish == F;
}
