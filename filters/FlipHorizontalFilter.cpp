#include "FlipHorizontalFilter.h"

#include "simd/CacheLines.h"
#include "simd/CompilerHints.h"
#include "simd/DispatchedApply.h"

namespace {

#if KELVOR_STREAMING_STORES
// to[15 - i] = from[i] for one whole line at `to`, as streaming stores.
KELVOR_ALWAYS_INLINE void mirrorLine(const uint32_t* from, uint32_t* to) {
    for (int k = 0; k < kLineWords; k += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        storeFour(_mm_shuffle_epi32(four, _MM_SHUFFLE(0, 1, 2, 3)), to + kLineWords - 4 - k, true);
    }
}
#endif

// The single body of the hot loop, compiled once per instruction set: each row
// is read forwards and written backwards, as forward reads are the faster
// (docs/performance.md), which the compiler vectorises with lane shuffles. On
// big outputs each row's whole cache lines, counted back from its end on the
// output's own line grid, go out as streaming stores instead; only the words
// after its last line boundary and before its first are moved one at a time.
KELVOR_ALWAYS_INLINE void mirrorRows(const SDL_Surface& source, SDL_Surface& out, int begin, int end) {
    const int w = source.w;
    const bool streaming = streamsOutput(out);
    for (int y = begin; y < end; ++y) {
        const uint32_t* __restrict in = sourceRow(&source, y);
        uint32_t* __restrict o = outputRow(&out, y);
        int x = 0;  // output word w - 1 - x is the next to write
#if KELVOR_STREAMING_STORES
        if (streaming) {
            const RowLines lines = wholeLines(o, w);
            for (; x < w - lines.end; ++x) o[w - 1 - x] = in[x];
            for (; x < w - lines.begin; x += kLineWords) mirrorLine(in + x, o + w - kLineWords - x);
        }
#endif
        for (; x < w; ++x) o[w - 1 - x] = in[x];
    }
    if (streaming) streamingStoresFinished();
}

}  // namespace

SDL_Surface* FlipHorizontalFilter::apply(const SDL_Surface* source) {
    return applyDispatched<mirrorRows>(*this, source, OutputShape::SameAsSource);
}
