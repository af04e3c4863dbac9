#include "NegativeFilter.h"

#include "PixelFormulas.h"
#include "simd/CompilerHints.h"
#include "simd/DispatchedApply.h"
#include "simd/StreamedRows.h"

namespace {

// The single body of the hot loop, compiled once per instruction set: one word
// operation per pixel along a piece of a row, which the compiler vectorises;
// streamed on big outputs (simd/StreamedRows.h).
KELVOR_ALWAYS_INLINE void negativeRows(const SDL_Surface& source, SDL_Surface& out, int begin, int end) {
    writeRows(out, begin, end, [&](int y, int x, int n, uint32_t* __restrict words) KELVOR_ALWAYS_INLINE_LAMBDA {
        const uint32_t* __restrict in = sourceRow(&source, y) + x;
        for (int i = 0; i < n; ++i) words[i] = pixel::negativePixel(in[i]);
    });
}

}  // namespace

SDL_Surface* NegativeFilter::apply(const SDL_Surface* source) {
    return applyDispatched<negativeRows>(*this, source, OutputShape::SameAsSource);
}
