#pragma once

#include <cstdint>

// What a convolution computes, and how the engine (convolution/Engine.h) will
// compute it: the plan is chosen from the kernel's values so that every path
// gives the bits of the arithmetic as written.

struct ConvolutionKernel {
    int width;
    int height;
    const double* weights;  // row-major, width * height entries
    double factor;
    double bias;
};

// How the weighted sums are formed. Weights equal to zero are always left out:
// the sums start at +0.0 and a channel is never negative, so a zero weight's
// product is +0.0 or -0.0, and adding either leaves the sum as it was.
enum class Accumulation {
    // Integer weights with 255 * sum |weight| within int16 or int32: every
    // partial sum is then an integer that double holds exactly, so integer
    // sums, in any order, are the same sums.
    Int16,
    Int32,
    // Anything else: in double, a product per tap added in kernel order.
    Double,
};

// How a sum becomes a channel value 0..255; each gives what
// convolutionChannel gives.
enum class Finish {
    // sum * factor + bias, clamped in double, then converted (any values).
    Clamped,
    // Every reachable sum * factor + bias lies inside int: truncated by the
    // conversion, then clamped as an integer.
    Bounded,
    // factor exactly 1 and an integral bias (0 for double sums): sum * 1.0 +
    // bias is the sum plus `offset`, so only the truncation remains.
    Offset,
    // int16 sums: ((sum * multiplier) >> 16) + offset, which the plan has
    // checked against the double finish for every sum the kernel can reach.
    Scaled,
};

struct ConvolutionPlan {
    int taps;       // non-zero weights
    double weight;  // the first non-zero weight: the one weight, when shared
    Accumulation accumulation;
    // Double sums whose non-zero weights are all equal: each sample is
    // multiplied once when its row is read, and every tap adds that product.
    bool sharedWeight;
    // int16 sums only: after the first row, each sum is the one above it,
    // runningShift columns to the left, plus a difference kernel, when that
    // has far fewer taps (a line of equal weights leaves two).
    bool runningSum;
    int runningShift;
    Finish finish;
    int32_t multiplier;  // Scaled
    int32_t offset;      // Offset and Scaled
};

// Chosen from the kernel's weights, factor and bias alone, never from which
// filter asks; every plan gives the same bits. A width or height below 1 is
// an empty kernel.
ConvolutionPlan planConvolution(const ConvolutionKernel& kernel);

// Weight (ky, kx) of the kernel, 0 outside it.
double kernelWeight(const ConvolutionKernel& kernel, int ky, int kx);

// The running sum: S(x, y) = S(x - shift, y - 1) + the sum over this
// difference kernel, whose rows run from -1 and columns from -1 to width.
double runningDifference(const ConvolutionKernel& kernel, int shift, int ky, int kx);

// An integer channel value clamped to 0..255.
template <class T>
inline uint32_t clampChannel(T t) {
    return static_cast<uint32_t>(t < 0 ? 0 : t > 255 ? 255 : t);
}

// One channel of an output pixel from its weighted sum. Clamping before the
// truncation gives the same value as truncating first, and keeps the
// conversion to int defined for any sum (NaN gives 0).
inline uint32_t convolutionChannel(double sum, double factor, double bias) {
    double v = sum * factor;
    v = v + bias;
    v = v > 0.0 ? v : 0.0;
    v = v < 255.0 ? v : 255.0;
    return static_cast<uint32_t>(static_cast<int>(v));
}
