#pragma once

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

// Both quarter turns are a transpose with one axis reversed. The source is
// walked in tiles whose source and output both stay in the second-level cache,
// and inside a tile in 16 x 16 blocks: 16 words are one 64-byte cache line, so
// each block writes whole output lines and reads whole source lines. On big
// outputs the lines go out as streaming stores, which saves reading every
// output line into the cache first. Measured on 6000 x 4000 images against
// memcpy: 8-wide blocks about 0.2, 16-wide blocks about 0.4, streamed about
// 0.7; the tile shape matters little.
namespace quarterturn {

constexpr int kTileRows = 64;
constexpr int kTileColumns = 256;
constexpr int kBlock = 16;
// Outputs from this size up are written around the cache; smaller ones stay
// cached for whoever reads the result next.
constexpr size_t kStreamingBytes = size_t{16} << 20;

// One 16-word output line of a full block, streamed when asked and aligned.
__attribute__((always_inline)) inline void storeLine(uint32_t* dst, const uint32_t* line, bool streaming) {
#if KELVOR_STREAMING_STORES
    if (streaming && (reinterpret_cast<uintptr_t>(dst) & 15) == 0) {
        for (int k = 0; k < kBlock; k += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(dst + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k)));
        }
        return;
    }
#else
    (void)streaming;
#endif
    for (int k = 0; k < kBlock; ++k) dst[k] = line[k];
}

// dst[j][i] = src[i][j] for the n x m corner of a block (n source rows, m columns);
// full blocks get constant bounds so the compiler unrolls them.
__attribute__((always_inline)) inline void moveBlock(const uint32_t* const* src, uint32_t* const* dst, int n, int m,
                                                     bool streaming) {
    if (n == kBlock && m == kBlock) {
        for (int j = 0; j < kBlock; ++j) {
            uint32_t line[kBlock];
            for (int i = 0; i < kBlock; ++i) line[i] = src[i][j];
            storeLine(dst[j], line, streaming);
        }
        return;
    }
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i) dst[j][i] = src[i][j];
}

// Clockwise: out(h - 1 - y, x) = in(x, y). Counter-clockwise: out(y, w - 1 - x) = in(x, y).
template <bool Clockwise>
__attribute__((always_inline)) inline void turn(const SDL_Surface& source, SDL_Surface& out) {
    const int w = source.w;
    const int h = source.h;
    const bool streaming = static_cast<size_t>(out.pitch) * static_cast<size_t>(out.h) >= kStreamingBytes;
    const uint32_t* src[kBlock];
    uint32_t* dst[kBlock];
    for (int ty = 0; ty < h; ty += kTileRows) {
        const int tyEnd = std::min(h, ty + kTileRows);
        for (int tx = 0; tx < w; tx += kTileColumns) {
            const int txEnd = std::min(w, tx + kTileColumns);
            for (int by = ty; by < tyEnd; by += kBlock) {
                const int n = std::min(kBlock, tyEnd - by);
                // The block's source rows in the order their pixels lie along an output row.
                for (int i = 0; i < n; ++i) src[i] = sourceRow(&source, Clockwise ? by + n - 1 - i : by + i);
                const int firstColumn = Clockwise ? h - by - n : by;
                for (int bx = tx; bx < txEnd; bx += kBlock) {
                    const int m = std::min(kBlock, txEnd - bx);
                    const uint32_t* blockSrc[kBlock];
                    for (int i = 0; i < n; ++i) blockSrc[i] = src[i] + bx;
                    for (int j = 0; j < m; ++j) {
                        dst[j] = outputRow(&out, Clockwise ? bx + j : w - 1 - (bx + j)) + firstColumn;
                    }
                    moveBlock(blockSrc, dst, n, m, streaming);
                }
            }
        }
    }
#if KELVOR_STREAMING_STORES
    // Streamed stores are weakly ordered: make them visible before the caller reads.
    if (streaming) _mm_sfence();
#endif
}

}  // namespace quarterturn
