/*
 * Sets kernel entries 0, 10, 20 up to 80 to one; the factor 1/9 makes their sum a mean.
 */
#include "ConvolutionMotionBlurFilter.h"

SDL_Surface* ConvolutionMotionBlurFilter::apply(const SDL_Surface* source) {
    double kernel[9 * 9] = {};
    for (int i = 0; i < 9; ++i) kernel[i * 9 + i] = 1.0;
    return convolve(source, 9, 9, kernel, 1.0 / 9.0, 0.0);
}
