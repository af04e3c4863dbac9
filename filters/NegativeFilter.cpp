#include "NegativeFilter.h"

#include "CpuDispatch.h"
#include "PixelFormulas.h"
#include "SurfaceRows.h"

namespace {

// The single body of the hot loop, compiled once per instruction set: one word
// operation per pixel along a row, which the compiler vectorises.
__attribute__((always_inline)) inline void negativeRows(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    for (int y = 0; y < source.h; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        for (int x = 0; x < w; ++x) o[x] = pixel::negativePixel(in[x]);
    }
}

void negativeRowsBaseline(const SDL_Surface& source, SDL_Surface& out) { negativeRows(source, out); }

#if KELVOR_HAVE_AVX2_CLONES
KELVOR_TARGET_AVX2 void negativeRowsAvx2(const SDL_Surface& source, SDL_Surface& out) { negativeRows(source, out); }
#endif

}  // namespace

SDL_Surface* NegativeFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
#if KELVOR_HAVE_AVX2_CLONES
    if (activeIsa() == Isa::Avx2) {
        negativeRowsAvx2(*source, *out);
        return out;
    }
#endif
    negativeRowsBaseline(*source, *out);
    return out;
}
