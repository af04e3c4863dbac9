/*
 * Blurs through the inherited convolve; the weights sum to 1, so factor 1 keeps overall
 * brightness.
 */
#include "ConvolutionBlurFilter.h"

SDL_Surface* ConvolutionBlurFilter::apply(const SDL_Surface* source) {
    const double kernel[3 * 3] = {
        0.0, 0.2, 0.0,
        0.2, 0.2, 0.2,
        0.0, 0.2, 0.0,
    };
    return convolve(source, 3, 3, kernel, 1.0, 0.0);
}
