#include "ConvolutionEdgeFilter.h"

SDL_Surface* ConvolutionEdgeFilter::apply(const SDL_Surface* source) {
    // The 8 weights the left neighbour and -2 the pixel itself.
    const double kernel[3 * 3] = {
        -1.0, -1.0, -2.0,
         8.0, -2.0, -1.0,
        -1.0,  0.0,  0.0,
    };
    return convolve(source, 3, 3, kernel, 1.0, 0.0);
}
