#pragma once

#include "SurfaceRows.h"

#include <algorithm>

// Both quarter turns are a transpose with one axis reversed. The source is
// walked in tiles whose source and output both stay in the second-level cache,
// and inside a tile in 16 x 16 blocks: 16 words are one 64-byte cache line, so
// each block writes whole output lines and reads whole source lines. Measured
// on 6000 x 4000 images, the 16-wide block is what matters (8-wide blocks are
// about twice as slow); the tile shape matters little.
namespace quarterturn {

constexpr int kTileRows = 64;
constexpr int kTileColumns = 256;
constexpr int kBlock = 16;

// dst[j][i] = src[i][j] for the n x m corner of a block (n source rows, m columns);
// full blocks get constant bounds so the compiler unrolls them.
__attribute__((always_inline)) inline void moveBlock(const uint32_t* const* src, uint32_t* const* dst, int n, int m) {
    if (n == kBlock && m == kBlock) {
        for (int j = 0; j < kBlock; ++j)
            for (int i = 0; i < kBlock; ++i) dst[j][i] = src[i][j];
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
                    moveBlock(blockSrc, dst, n, m);
                }
            }
        }
    }
}

}  // namespace quarterturn
