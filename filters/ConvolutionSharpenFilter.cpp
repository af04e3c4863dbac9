#include "ConvolutionSharpenFilter.h"

SDL_Surface* ConvolutionSharpenFilter::apply(const SDL_Surface* source) {
    // The 9 weights the left neighbour and -2 the pixel itself.
    const double kernel[3 * 3] = {
        -1.0, -1.0, -2.0,
         9.0, -2.0, -1.0,
        -1.0,  0.0,  0.0,
    };
    return convolve(source, 3, 3, kernel, 1.0, 0.0);
}
