#include "FlipVerticalFilter.h"

#include "simd/CacheLines.h"

#include <cstring>

// Whole rows move unchanged. Rows of small outputs are one memcpy each (the C
// library picks the widest copy loop the CPU has). On big outputs each row's
// whole cache lines go out as streaming stores, from the row's last line down
// to its first, and only the words after its last line boundary and before
// its first through memcpy; downwards, as upwards is slower (docs/performance.md).
SDL_Surface* FlipVerticalFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
    const int w = source->w;
    const bool streaming = streamsOutput(*out);
    for (int y = 0; y < source->h; ++y) {
        const uint32_t* in = sourceRow(source, source->h - 1 - y);
        uint32_t* row = outputRow(out, y);
        int end = w;  // the words [0, end) not yet written
#if KELVOR_STREAMING_STORES
        if (streaming) {
            const RowLines lines = wholeLines(row, w);
            std::memcpy(row + lines.end, in + lines.end, static_cast<size_t>(w - lines.end) * sizeof(uint32_t));
            for (end = lines.end; end > lines.begin; end -= kLineWords) {
                storeLine(in + end - kLineWords, row + end - kLineWords, true);
            }
        }
#endif
        std::memcpy(row, in, static_cast<size_t>(end) * sizeof(uint32_t));
    }
    if (streaming) streamingStoresFinished();
    return out;
}
