#pragma once

#include "simd/CacheLines.h"
#include "simd/CompilerHints.h"
#include "simd/SurfaceRows.h"

#include <algorithm>
#include <cstdint>

// A row-wise map written as streaming stores on big outputs (streamsOutput):
// each output row is made a chunk at a time into a buffer that stays in the
// first-level cache, and the buffer goes out as whole lines on the row's own
// line grid; the words before the row's first line boundary and after its
// last are made straight into the row, as are all the rows of smaller outputs.

// Words made at a time before they go out as lines.
constexpr int kStreamedChunk = 64;

// Output rows [begin, end); make(y, x, n, words) writes output row y's words
// x to x + n - 1 to words[0] to words[n - 1].
template <class Make>
KELVOR_ALWAYS_INLINE void writeRows(SDL_Surface& out, int begin, int end, const Make& make) {
    const int w = out.w;
#if KELVOR_STREAMING_STORES
    if (streamsOutput(out)) {
        alignas(64) uint32_t chunk[kStreamedChunk];
        for (int y = begin; y < end; ++y) {
            uint32_t* row = outputRow(&out, y);
            const RowLines lines = wholeLines(row, w);
            make(y, 0, lines.begin, row);
            for (int x = lines.begin; x < lines.end; x += kStreamedChunk) {
                const int n = std::min(kStreamedChunk, lines.end - x);
                make(y, x, n, chunk);
                for (int l = 0; l < n; l += kLineWords) storeLine(chunk + l, row + x + l, true);
            }
            make(y, lines.end, w - lines.end, row + lines.end);
        }
        streamingStoresFinished();
        return;
    }
#endif
    for (int y = begin; y < end; ++y) make(y, 0, w, outputRow(&out, y));
}
