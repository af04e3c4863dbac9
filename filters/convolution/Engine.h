#pragma once

#include "convolution/PixelRows.h"
#include "convolution/Plan.h"

// The wrap-around convolution itself, apart from SDL: what is computed is given
// by the kernel, how it is computed by its plan (convolution/Plan.h).
//
// Every output channel is the sum, over the kernel rows ky (outer) and columns
// kx (inner), of channel * weight in double, each product rounded before it is
// added, sampled at (x + kx - kernelWidth / 2, y + ky - kernelHeight / 2)
// wrapped into the image; then sum * factor + bias, truncated and clamped to
// 0..255. Every path of the engine gives that result to the bit.

// Writes the convolution of `source` into `target`, which has the same size,
// every word 0xFF << 24 | r << 16 | g << 8 | b. Runs on the active instruction
// set (simd/CpuDispatch.h). Returns false, having written nothing, when its working
// memory cannot be had.
bool convolveWrapped(const ConstPixelRows& source, const PixelRows& target, const ConvolutionKernel& kernel);
