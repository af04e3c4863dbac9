#pragma once

#include "Filter.h"

// A filter that is one weighted sum over a neighbourhood of each pixel, scaled,
// shifted and clamped. The image wraps around at its edges: the neighbour
// above the top row is the bottom row, left of the first column the last one.
// Subclasses only say which kernel; `convolve` does the rest.
class ConvolutionFilter : public Filter {
protected:
    // A new surface of the source's size from createSurface, each channel
    // sum(channel * kernel) * factor + bias, truncated and clamped to 0..255,
    // with the top byte 0xFF. The kernel is row-major, kernelWidth x
    // kernelHeight, centred at (kernelWidth / 2, kernelHeight / 2). Null when
    // no surface (or working memory) can be had.
    SDL_Surface* convolve(const SDL_Surface* source, int kernelWidth, int kernelHeight, const double* kernel,
                          double factor, double bias);

    ~ConvolutionFilter() = default;
};
