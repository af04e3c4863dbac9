#pragma once

#include "TestImage.h"

// Deliberately literal implementations of every filter's formula, written
// straight from the definitions (one pixel at a time, no tricks), so that the
// fast code can be checked against them bit for bit. Outputs carry the words
// exactly as the filter writes them (top byte included).

TestImage literalGrayscale(const TestImage& in);
TestImage literalNegative(const TestImage& in);
TestImage literalFlipHorizontal(const TestImage& in);
TestImage literalFlipVertical(const TestImage& in);
TestImage literalRotateLeft(const TestImage& in);
TestImage literalRotateRight(const TestImage& in);

// Wrap-around convolution with a row-major kernel, sums in double, ky outer, kx inner.
TestImage literalConvolve(const TestImage& in, int kernelWidth, int kernelHeight, const double* kernel,
                          double factor, double bias);
TestImage literalBlur(const TestImage& in);
TestImage literalMotionBlur(const TestImage& in);
TestImage literalEdge(const TestImage& in);
TestImage literalEmboss(const TestImage& in);
TestImage literalMean(const TestImage& in);
TestImage literalSharpen(const TestImage& in);
