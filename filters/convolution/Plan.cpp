#include "convolution/Plan.h"

#include <cmath>
#include <cstddef>

namespace {

struct KernelFacts {
    int taps = 0;
    bool integers = true;  // every non-zero weight an integer of at most 2^31 - 1
    bool shared = true;    // every non-zero weight the same
    double first = 0.0;
    double positive = 0.0;  // sum of the positive weights
    double negative = 0.0;  // sum of |negative weights|
};

KernelFacts examine(const ConvolutionKernel& kernel) {
    KernelFacts facts;
    const size_t count = static_cast<size_t>(kernel.width) * static_cast<size_t>(kernel.height);
    for (size_t i = 0; i < count; ++i) {
        const double weight = kernel.weights[i];
        if (weight == 0.0) continue;
        if (!(std::fabs(weight) <= 2147483647.0 && weight == std::trunc(weight))) facts.integers = false;
        if (facts.taps == 0) facts.first = weight;
        if (!(weight == facts.first)) facts.shared = false;
        ++facts.taps;
        if (weight > 0.0) {
            facts.positive += weight;
        } else {
            facts.negative -= weight;
        }
    }
    return facts;
}

// For int16 sums: a multiply-high and an integer offset,
// ((sum * multiplier) >> 16) + offset clamped, that gives the double finish's
// result for every sum the kernel can reach, checked one sum at a time.
bool findScaledFinish(int32_t low, int32_t high, double factor, double bias, ConvolutionPlan& plan) {
    const double m = std::floor(factor * 65536.0);
    const double c = std::floor(bias);
    if (!(std::fabs(m) <= 32000.0 && std::fabs(c) <= 16000.0)) return false;
    const int multiplierSteps[] = {0, 1, -1, 2};
    const int offsetSteps[] = {0, 1, -1};
    for (int dm : multiplierSteps) {
        for (int dc : offsetSteps) {
            const int32_t multiplier = static_cast<int32_t>(m) + dm;
            const int32_t offset = static_cast<int32_t>(c) + dc;
            bool exact = true;
            for (int32_t sum = low; exact && sum <= high; ++sum) {
                const int32_t t = ((sum * multiplier) >> 16) + offset;
                exact = clampChannel(t) == convolutionChannel(static_cast<double>(sum), factor, bias);
            }
            if (exact) {
                plan.multiplier = multiplier;
                plan.offset = offset;
                return true;
            }
        }
    }
    return false;
}

// A running sum pays when its difference kernel, plus the row above, has at
// most half the kernel's taps: a line of equal weights along a column or a
// diagonal leaves two. Integer sums only, and every partial sum of it (the
// row above plus part of the difference) must stay within int16 too.
void considerRunningSum(const ConvolutionKernel& kernel, const KernelFacts& facts, ConvolutionPlan& plan) {
    if (plan.accumulation != Accumulation::Int16) return;
    int fewest = facts.taps;
    for (int shift = -1; shift <= 1; ++shift) {
        int taps = 0;
        double absSum = 0.0;
        for (int ky = -1; ky < kernel.height; ++ky) {
            for (int kx = -1; kx <= kernel.width; ++kx) {
                const double d = runningDifference(kernel, shift, ky, kx);
                if (d == 0.0) continue;
                ++taps;
                absSum += std::fabs(d);
            }
        }
        if (2 * (taps + 1) <= facts.taps && taps < fewest &&
            255.0 * (facts.positive + facts.negative + absSum) <= 32767.0) {
            fewest = taps;
            plan.runningSum = true;
            plan.runningShift = shift;
            plan.sharedWeight = false;
        }
    }
}

// Double sums in kernel order, clamped in double: right for any weights,
// factor and bias. planFrom starts from it and falls back to it.
ConvolutionPlan anyValues(const KernelFacts& facts) {
    return ConvolutionPlan{facts.taps, facts.first, Accumulation::Double, facts.shared, false, 0,
                           Finish::Clamped, 0, 0};
}

ConvolutionPlan planFrom(const ConvolutionKernel& kernel, const KernelFacts& facts) {
    const double factor = kernel.factor;
    const double bias = kernel.bias;
    const double absSum = facts.positive + facts.negative;
    ConvolutionPlan plan = anyValues(facts);
    // |partial sum| <= 255 * sum |weight|: the bound picks the narrowest exact integer.
    if (facts.integers && 255.0 * absSum <= 32767.0) {
        // Integer weights are multiplied per tap, which is cheap in integers;
        // sharing a weight would double the loops compiled for them.
        plan.accumulation = Accumulation::Int16;
        plan.sharedWeight = false;
    } else if (facts.integers && 255.0 * absSum <= 2147483647.0) {
        plan.accumulation = Accumulation::Int32;
        plan.sharedWeight = false;
    }
    considerRunningSum(kernel, facts, plan);

    const bool integerSums = plan.accumulation != Accumulation::Double;
    // Rounded double sums stay within 256 * sum |weight|.
    const double reach = integerSums ? 255.0 : 256.0;
    const double lowSum = -reach * facts.negative;
    const double highSum = reach * facts.positive;
    const double limit = plan.accumulation == Accumulation::Int16 ? 32767.0 : 2147483647.0;

    const bool offsetExact = integerSums ? factor == 1.0 && bias == std::trunc(bias) : factor == 1.0 && bias == 0.0;
    if (offsetExact && reach * absSum + std::fabs(bias) <= limit) {
        plan.finish = Finish::Offset;
        plan.offset = static_cast<int32_t>(bias);
        return plan;
    }
    if (plan.accumulation == Accumulation::Int16 &&
        findScaledFinish(static_cast<int32_t>(lowSum), static_cast<int32_t>(highSum), factor, bias, plan)) {
        plan.finish = Finish::Scaled;
        return plan;
    }
    // sum * factor + bias, each step rounded, is monotonic in the sum, so its
    // ends bound it.
    double low = lowSum * factor;
    low = low + bias;
    double high = highSum * factor;
    high = high + bias;
    if (std::fabs(low) <= 2147483647.0 && std::fabs(high) <= 2147483647.0) {
        plan.finish = Finish::Bounded;
        return plan;
    }
    // Values beyond int, infinities or NaN: the clamp in double, on the sums as
    // written.
    return anyValues(facts);
}

ConvolutionKernel usableKernel(const ConvolutionKernel& kernel) {
    return ConvolutionKernel{kernel.width > 0 ? kernel.width : 0, kernel.height > 0 ? kernel.height : 0,
                             kernel.weights, kernel.factor, kernel.bias};
}

}  // namespace

ConvolutionPlan planConvolution(const ConvolutionKernel& kernel) {
    const ConvolutionKernel usable = usableKernel(kernel);
    return planFrom(usable, examine(usable));
}

double kernelWeight(const ConvolutionKernel& kernel, int ky, int kx) {
    if (ky < 0 || ky >= kernel.height || kx < 0 || kx >= kernel.width) return 0.0;
    return kernel.weights[static_cast<size_t>(ky) * static_cast<size_t>(kernel.width) + static_cast<size_t>(kx)];
}

double runningDifference(const ConvolutionKernel& kernel, int shift, int ky, int kx) {
    return kernelWeight(kernel, ky, kx) - kernelWeight(kernel, ky + 1, kx + shift);
}
