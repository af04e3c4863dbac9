#include "GrayscaleFilter.h"

#include "PixelFormulas.h"
#include "simd/CompilerHints.h"
#include "simd/DispatchedApply.h"

namespace {

// The single body of the hot loop, compiled once per instruction set. The inner
// loop is a plain per-pixel map along a row, which the compiler vectorises: the
// float multiplies and adds are the same IEEE operations in every lane width,
// so both builds give the same bits.
KELVOR_ALWAYS_INLINE void greyRows(const SDL_Surface& source, SDL_Surface& out, int begin, int end) {
    const int w = source.w;
    for (int y = begin; y < end; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        for (int x = 0; x < w; ++x) o[x] = pixel::greyPixel(in[x]);
    }
}

}  // namespace

SDL_Surface* GrayscaleFilter::apply(const SDL_Surface* source) {
    return applyDispatched<greyRows>(*this, source, OutputShape::SameAsSource);
}
