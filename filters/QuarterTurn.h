#pragma once

#include "CacheLines.h"
#include "CpuDispatch.h"
#include "SurfaceRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KELVOR_STREAMING_STORES 1
#else
#define KELVOR_STREAMING_STORES 0
#endif

// Both quarter turns are a transpose with one axis reversed: output row r is
// one source column read down (or up) the image. The output is written in
// whole 64-byte cache lines, 16 words, counted from each output row's own
// first line boundary, so that where the allocator puts the output does not
// matter; only the words before a row's first boundary and after its last are
// written one at a time. On big outputs the lines go out as streaming stores,
// which saves reading every output line into the cache first; a streamed line
// that covered only part of a cache line would cost that read and more, which
// is why the lines follow the output's grid and not the source's.
// The source is read in tiles of 256 columns and chunks of 64 output
// columns: the 80 or so source rows a chunk reads stay in the second-level
// cache for all 256 output rows, and the pages it touches in the TLB. Measured on 6000 x
// 4000 against memcpy: lines on the source's grid 0.25 to 0.6 by placement,
// on each output row's own grid 0.6 to 0.75 at every placement.
// (Row-wise filters gained nothing from streaming, so only the turns use it.)
namespace quarterturn {

constexpr int kTileColumns = 256;  // source columns, so output rows, done together
constexpr int kLine = 16;          // words per 64-byte output line
constexpr int kChunk = 4 * kLine;  // output columns per row before the next row of the tile
// Outputs from this size up are written around the cache; smaller ones stay
// cached for whoever reads the result next.
constexpr size_t kStreamingBytes = size_t{16} << 20;

// One whole line: out[i] = the word at `in` + i * step bytes, for 16 words.
KELVOR_ALWAYS_INLINE void moveLine(const uint8_t* in, ptrdiff_t step, uint32_t* out, bool streaming) {
    auto word = [&](int i) { return *reinterpret_cast<const uint32_t*>(in + i * step); };
#if KELVOR_STREAMING_STORES
    if (streaming) {
        for (int k = 0; k < kLine; k += 4) {
            const __m128i four = _mm_set_epi32(static_cast<int>(word(k + 3)), static_cast<int>(word(k + 2)),
                                               static_cast<int>(word(k + 1)), static_cast<int>(word(k)));
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + k), four);
        }
        return;
    }
#else
    (void)streaming;
#endif
    for (int i = 0; i < kLine; ++i) out[i] = word(i);
}

// Output columns [first, end) of one output row; `first` is on a line
// boundary unless it is the row's head. Whole lines may stream; the rest is
// stored word by word.
KELVOR_ALWAYS_INLINE void moveSpan(const uint8_t* in, ptrdiff_t step, uint32_t* out, int first, int end,
                                   bool streaming) {
    int c = first;
    const uint8_t* at = in + static_cast<ptrdiff_t>(first) * step;
    for (; c + kLine <= end; c += kLine, at += kLine * step) moveLine(at, step, out + c, streaming);
    for (; c < end; ++c, at += step) out[c] = *reinterpret_cast<const uint32_t*>(at);
}

// Clockwise: out(h - 1 - y, x) = in(x, y). Counter-clockwise: out(y, w - 1 - x) = in(x, y).
// Output column c of output row r comes from source row y = c (counter-clockwise)
// or h - 1 - c (clockwise), at source column x = r or w - 1 - r.
template <bool Clockwise>
KELVOR_ALWAYS_INLINE void turn(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    const int h = source.h;
    const bool streaming = KELVOR_STREAMING_STORES && onWordBoundaries(out) &&
                           static_cast<size_t>(out.pitch) * static_cast<size_t>(out.h) >= kStreamingBytes;
    // Walking along an output row walks up or down a source column.
    const ptrdiff_t step = Clockwise ? -static_cast<ptrdiff_t>(source.pitch) : static_cast<ptrdiff_t>(source.pitch);
    const uint8_t* columnTop = reinterpret_cast<const uint8_t*>(sourceRow(&source, Clockwise ? h - 1 : 0));
    // Tiles of source columns follow the source's line grid, so that no
    // source line is read by two tiles: the first ends at row 0's first line
    // boundary.
    const int firstTile = wordsToCacheLine(sourceRow(&source, 0));
    uint32_t* rows[kTileColumns];
    int head[kTileColumns];  // each output row's words before its first line boundary
    for (int tx = 0; tx < w;) {
        const int m = std::min(tx == 0 && firstTile > 0 ? firstTile : kTileColumns, w - tx);
        for (int j = 0; j < m; ++j) {
            const int x = tx + j;
            rows[j] = outputRow(&out, Clockwise ? x : w - 1 - x);
            head[j] = streaming ? std::min(h, wordsToCacheLine(rows[j])) : 0;
        }
        // Chunk 0 is each row's head; chunk k > 0 its columns [head + (k - 1) * kChunk, head + k * kChunk).
        for (int chunkStart = -kChunk; chunkStart < h; chunkStart += kChunk) {
            for (int j = 0; j < m; ++j) {
                const int first = std::max(0, head[j] + chunkStart);
                const int end = std::min(h, head[j] + chunkStart + kChunk);
                if (first >= end) continue;
                moveSpan(columnTop + static_cast<size_t>(tx + j) * 4, step, rows[j], first, end,
                         streaming && first >= head[j]);
            }
        }
        tx += m;
    }
#if KELVOR_STREAMING_STORES
    // Streamed stores are weakly ordered: make them visible before the caller reads.
    if (streaming) _mm_sfence();
#endif
}

}  // namespace quarterturn
