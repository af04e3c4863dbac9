#include "FlipHorizontalFilter.h"

#include "CompilerHints.h"
#include "DispatchedApply.h"

namespace {

// The single body of the hot loop, compiled once per instruction set: each row
// is read forwards and written backwards, which the compiler vectorises with
// lane shuffles (forward reads measured faster than forward writes).
KELVOR_ALWAYS_INLINE void mirrorRows(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    for (int y = 0; y < source.h; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        for (int x = 0; x < w; ++x) o[w - 1 - x] = in[x];
    }
}

}  // namespace

SDL_Surface* FlipHorizontalFilter::apply(const SDL_Surface* source) {
    return applyDispatched<mirrorRows>(*this, source, OutputShape::SameAsSource);
}
