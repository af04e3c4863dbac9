/*
 * Embosses through the inherited convolve; the weights cancel on flat areas, leaving just the
 * bias, 128.
 */
#include "ConvolutionEmbossFilter.h"

SDL_Surface* ConvolutionEmbossFilter::apply(const SDL_Surface* source) {
    const double kernel[3 * 3] = {
        -1.0, -1.0, 0.0,
        -1.0,  0.0, 1.0,
         0.0,  1.0, 1.0,
    };
    return convolve(source, 3, 3, kernel, 1.0, 128.0);
}
