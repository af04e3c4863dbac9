#include "GrayscaleFilter.h"

#include "CpuDispatch.h"
#include "PixelFormulas.h"
#include "SurfaceRows.h"

namespace {

// The single body of the hot loop, compiled once per instruction set. The inner
// loop is a plain per-pixel map along a row, which the compiler vectorises: the
// float multiplies and adds are the same IEEE operations in every lane width,
// so both builds give the same bits.
__attribute__((always_inline)) inline void greyRows(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    for (int y = 0; y < source.h; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        for (int x = 0; x < w; ++x) o[x] = pixel::greyPixel(in[x]);
    }
}

void greyRowsBaseline(const SDL_Surface& source, SDL_Surface& out) { greyRows(source, out); }

#if KELVOR_HAVE_AVX2_CLONES
KELVOR_TARGET_AVX2 void greyRowsAvx2(const SDL_Surface& source, SDL_Surface& out) { greyRows(source, out); }
#endif

}  // namespace

SDL_Surface* GrayscaleFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
#if KELVOR_HAVE_AVX2_CLONES
    if (activeIsa() == Isa::Avx2) {
        greyRowsAvx2(*source, *out);
        return out;
    }
#endif
    greyRowsBaseline(*source, *out);
    return out;
}
