#include "NegativeFilter.h"

#include "CompilerHints.h"
#include "DispatchedApply.h"
#include "PixelFormulas.h"

namespace {

// The single body of the hot loop, compiled once per instruction set: one word
// operation per pixel along a row, which the compiler vectorises.
KELVOR_ALWAYS_INLINE void negativeRows(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    for (int y = 0; y < source.h; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        for (int x = 0; x < w; ++x) o[x] = pixel::negativePixel(in[x]);
    }
}

}  // namespace

SDL_Surface* NegativeFilter::apply(const SDL_Surface* source) {
    return applyDispatched<negativeRows>(*this, source, OutputShape::SameAsSource);
}
