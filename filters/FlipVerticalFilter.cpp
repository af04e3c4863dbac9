#include "FlipVerticalFilter.h"

#include "simd/CacheLines.h"
#include "simd/DispatchedApply.h"

#include <cstring>

// Whole rows move unchanged. Rows of small outputs are one memcpy each (the C
// library picks the widest copy loop the CPU has). On big outputs each row's
// whole cache lines go out as streaming stores, from the row's last line down
// to its first, and only the words after its last line boundary and before
// its first through memcpy; downwards, as upwards is slower (docs/performance.md).
namespace {

void flipRows(const SDL_Surface& source, SDL_Surface& out, int begin, int end, bool streaming) {
    const int w = source.w;
    for (int y = begin; y < end; ++y) {
        const uint32_t* in = sourceRow(&source, source.h - 1 - y);
        uint32_t* row = outputRow(&out, y);
        int rest = w;  // the words [0, rest) not yet written
#if KELVOR_STREAMING_STORES
        if (streaming) {
            const RowLines lines = wholeLines(row, w);
            std::memcpy(row + lines.end, in + lines.end, static_cast<size_t>(w - lines.end) * sizeof(uint32_t));
            for (rest = lines.end; rest > lines.begin; rest -= kLineWords) {
                storeLine(in + rest - kLineWords, row + rest - kLineWords, true);
            }
        }
#endif
        std::memcpy(row, in, static_cast<size_t>(rest) * sizeof(uint32_t));
    }
    if (streaming) streamingStoresFinished();
}

}  // namespace

SDL_Surface* FlipVerticalFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
    const bool streaming = streamsOutput(*out);
    parallelRows(source->h, minUnitsPerBand(outputRows(*source, *out)),
                 [&](int begin, int end) { flipRows(*source, *out, begin, end, streaming); });
    return out;
}
