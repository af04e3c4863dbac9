#include "FlipHorizontalFilter.h"

#include "CpuDispatch.h"
#include "SurfaceRows.h"

namespace {

// The single body of the hot loop, compiled once per instruction set: each row
// is read forwards and written backwards, which the compiler vectorises with
// lane shuffles (forward reads measured faster than forward writes).
__attribute__((always_inline)) inline void mirrorRows(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    for (int y = 0; y < source.h; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        for (int x = 0; x < w; ++x) o[w - 1 - x] = in[x];
    }
}

void mirrorRowsBaseline(const SDL_Surface& source, SDL_Surface& out) { mirrorRows(source, out); }

#if KELVOR_HAVE_AVX2_CLONES
KELVOR_TARGET_AVX2 void mirrorRowsAvx2(const SDL_Surface& source, SDL_Surface& out) { mirrorRows(source, out); }
#endif

}  // namespace

SDL_Surface* FlipHorizontalFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
#if KELVOR_HAVE_AVX2_CLONES
    if (activeIsa() == Isa::Avx2) {
        mirrorRowsAvx2(*source, *out);
        return out;
    }
#endif
    mirrorRowsBaseline(*source, *out);
    return out;
}
