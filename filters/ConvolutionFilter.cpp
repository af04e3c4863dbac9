/*
 * Puts row views over the source and a new surface and passes them with the kernel to the engine,
 * which writes the pixels. A caller gets either a finished surface or null.
 */
#include "ConvolutionFilter.h"

#include "convolution/Engine.h"
#include "simd/SurfaceRows.h"

#include <cstdint>

SDL_Surface* ConvolutionFilter::convolve(const SDL_Surface* source, int kernelWidth, int kernelHeight,
                                         const double* kernel, double factor, double bias) {
    // Checked before anything is allocated, so this exit has nothing to free.
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out) return nullptr;
    const ConstPixelRows in{static_cast<const uint8_t*>(source->pixels), source->w, source->h,
                            static_cast<size_t>(source->pitch)};
    const PixelRows target{static_cast<uint8_t*>(out->pixels), out->w, out->h, static_cast<size_t>(out->pitch)};
    if (!convolveWrapped(in, target, ConvolutionKernel{kernelWidth, kernelHeight, kernel, factor, bias})) {
        SDL_FreeSurface(out);
        // The engine fails only when its working memory cannot be had.
        SDL_OutOfMemory();
        return nullptr;
    }
    return out;
}
