#pragma once

#include "simd/CacheLines.h"
#include "simd/DispatchedApply.h"
#include "simd/CpuDispatch.h"
#include "simd/SurfaceRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if KELVOR_HAVE_AVX2_CLONES
#include <immintrin.h>
#endif

// Both quarter turns are a transpose with one axis reversed: output row r is
// one source column read down (or up) the image. The output is written in
// whole 64-byte cache lines, 16 words, counted from each output row's own
// first line boundary, so that where the allocator puts the output does not
// matter; only the words before a row's first boundary and after its last are
// written one at a time. On big outputs the lines go out as streaming stores,
// which saves reading every output line into the cache first; a streaming store
// that covered only part of a cache line would cost that read and more, which
// is why the lines follow the output's grid and not the source's.
// Neighbouring output rows move together as a block: a vector read along a
// source row is one word of each, and a block transpose turns the vectors
// into lines. Where the rows' lines start at the same column (all of them
// when the output's pitch is a whole number of lines) the lines go straight
// to the output; elsewhere they are transposed into a staging block first,
// from which each row's lines are copied out on its own grid.
// The source is read in tiles of 128 columns and chunks of 512 output
// columns: the 530 or so source rows of 512 bytes a chunk reads stay in the
// second-level cache for all 128 output rows, and the pages it touches in the
// TLB, while each output row gets 2 KB written in one go; other sizes
// measured slower (docs/performance.md).
namespace quarterturn {

constexpr int kTileColumns = 128;   // source columns, so output rows, done together
constexpr int kChunk = 32 * kLineWords;  // output columns per row before the next row of the tile

// The helpers, defined below in the order the turn reaches them.
KELVOR_ALWAYS_INLINE void moveWords(const uint8_t* in, ptrdiff_t step, uint32_t* row, int first, int end);
template <class Lines>
KELVOR_ALWAYS_INLINE void moveBlockSpan(const uint8_t* in, ptrdiff_t step, uint32_t* const* rows, const int* head,
                                        int chunkStart, int h, bool streaming);
KELVOR_ALWAYS_INLINE void moveRowSpan(const uint8_t* in, ptrdiff_t step, uint32_t* row, int first, int h,
                                      bool streaming);
KELVOR_ALWAYS_INLINE void moveLine(const uint8_t* in, ptrdiff_t step, uint32_t* out, bool streaming);

// Tiles of source columns follow the source's line grid, so that no source
// line is read by two tiles: the first ends at row 0's first line boundary.
// Tile i is source columns [tileStart(i), tileStart(i + 1)), so output rows
// of as many; the turn's bands are whole tiles (simd/DispatchedApply.h).
struct TileGrid {
    int lead;   // columns of tile 0
    int width;  // the source's

    explicit TileGrid(const SDL_Surface& source) : width(source.w) {
        const int firstTile = wordsToCacheLine(sourceRow(&source, 0));
        lead = firstTile > 0 ? firstTile : kTileColumns;
    }
    int count() const { return width <= lead ? 1 : 1 + (width - lead + kTileColumns - 1) / kTileColumns; }
    int tileStart(int i) const {
        if (i == 0) return 0;
        return static_cast<int>(std::min<long long>(width, lead + static_cast<long long>(i - 1) * kTileColumns));
    }
};

inline BandUnits turnTiles(const SDL_Surface& source, const SDL_Surface& out) {
    return {TileGrid(source).count(), static_cast<size_t>(kTileColumns) * static_cast<size_t>(out.pitch)};
}

// Clockwise: out(h - 1 - y, x) = in(x, y). Counter-clockwise: out(y, w - 1 - x) = in(x, y).
// Output column c of output row r comes from source row y = c (counter-clockwise)
// or h - 1 - c (clockwise), at source column x = r or w - 1 - r. Does tiles [begin, end).
template <bool Clockwise, class Lines>
KELVOR_ALWAYS_INLINE void turn(const SDL_Surface& source, SDL_Surface& out, int begin, int end) {
    const int h = source.h;
    const bool streaming = streamsOutput(out);
    // Walking along an output row walks up or down a source column.
    const ptrdiff_t step = Clockwise ? -static_cast<ptrdiff_t>(source.pitch) : static_cast<ptrdiff_t>(source.pitch);
    const uint8_t* columnTop = reinterpret_cast<const uint8_t*>(sourceRow(&source, Clockwise ? h - 1 : 0));
    const TileGrid grid(source);
    const int stop = grid.tileStart(end);
    uint32_t* rows[kTileColumns];
    int head[kTileColumns];  // each output row's words before its first line boundary
    for (int tx = grid.tileStart(begin); tx < stop;) {
        const int m = std::min(tx == 0 ? grid.lead : kTileColumns, stop - tx);
        for (int j = 0; j < m; ++j) {
            const int x = tx + j;
            rows[j] = outputRow(&out, Clockwise ? x : source.w - 1 - x);
            head[j] = std::min(h, wordsToCacheLine(rows[j]));
        }
        // Each row's head, then chunk k: its columns [head + k * kChunk, head + (k + 1) * kChunk).
        for (int j = 0; j < m; ++j) moveWords(columnTop + static_cast<size_t>(tx + j) * 4, step, rows[j], 0, head[j]);
        for (int chunkStart = 0; chunkStart < h; chunkStart += kChunk) {
            int j = 0;
            for (; j + Lines::kRows <= m; j += Lines::kRows) {
                moveBlockSpan<Lines>(columnTop + static_cast<size_t>(tx + j) * 4, step, rows + j, head + j,
                                     chunkStart, h, streaming);
            }
            for (; j < m; ++j) {
                if (head[j] + chunkStart < h) {
                    moveRowSpan(columnTop + static_cast<size_t>(tx + j) * 4, step, rows[j], head[j] + chunkStart, h,
                                streaming);
                }
            }
        }
        tx += m;
    }
    if (streaming) streamingStoresFinished();
}

// A block of rows, Lines::kRows of them (moveRowSpan for one), row i's span starting at head[i] + chunkStart.
template <class Lines>
KELVOR_ALWAYS_INLINE void moveBlockSpan(const uint8_t* in, ptrdiff_t step, uint32_t* const* rows, const int* head,
                                        int chunkStart, int h, bool streaming) {
    constexpr int n = Lines::kRows;
    int lines[n];  // whole lines of each row in this span
    int lo = head[0];
    int hi = head[0];
    int stageEnd = 0;
    for (int i = 0; i < n; ++i) {
        const int first = head[i] + chunkStart;
        lines[i] = std::max(0, std::min(h, first + kChunk) - first) / kLineWords;
        lo = std::min(lo, head[i]);
        hi = std::max(hi, head[i]);
        if (lines[i] > 0) stageEnd = std::max(stageEnd, first + lines[i] * kLineWords);
    }
    if (lo == hi) {
        for (int c = lo + chunkStart; c < stageEnd; c += kLineWords) {
            Lines::lines(in + static_cast<ptrdiff_t>(c) * step, step, rows, c, streaming);
        }
    } else {
        // Columns [base, stageEnd) of every row, at stage[i][c - base].
        uint32_t stage[n][kChunk + kLineWords];
        uint32_t* stageRows[n];
        for (int i = 0; i < n; ++i) stageRows[i] = stage[i];
        const int base = lo + chunkStart;
        int c = base;
        for (; c + kLineWords <= stageEnd; c += kLineWords) {
            Lines::lines(in + static_cast<ptrdiff_t>(c) * step, step, stageRows, c - base, false);
        }
        for (int i = 0; i < n; ++i) {
            const uint8_t* at = in + 4 * i + static_cast<ptrdiff_t>(c) * step;
            for (int k = c; k < stageEnd; ++k, at += step) stage[i][k - base] = *reinterpret_cast<const uint32_t*>(at);
        }
        for (int i = 0; i < n; ++i) {
            const int first = head[i] + chunkStart;
            for (int l = 0; l < lines[i]; ++l) {
                Lines::copyLine(stage[i] + (head[i] - lo) + l * kLineWords, rows[i] + first + l * kLineWords,
                                streaming);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const int first = head[i] + chunkStart + lines[i] * kLineWords;
        moveWords(in + 4 * i, step, rows[i], std::max(0, first), std::min(h, head[i] + chunkStart + kChunk));
    }
}

// Output columns [first, first + kChunk) of one output row (or up to its
// end), `first` on the row's line grid: whole lines, then the rest word by word.
KELVOR_ALWAYS_INLINE void moveRowSpan(const uint8_t* in, ptrdiff_t step, uint32_t* row, int first, int h,
                                      bool streaming) {
    const int end = std::min(h, first + kChunk);
    int c = first;
    for (; c + kLineWords <= end; c += kLineWords) {
        moveLine(in + static_cast<ptrdiff_t>(c) * step, step, row + c, streaming);
    }
    moveWords(in, step, row, c, end);
}

// Words [first, end) of one output row, one at a time.
KELVOR_ALWAYS_INLINE void moveWords(const uint8_t* in, ptrdiff_t step, uint32_t* row, int first, int end) {
    const uint8_t* at = in + static_cast<ptrdiff_t>(first) * step;
    for (int c = first; c < end; ++c, at += step) row[c] = *reinterpret_cast<const uint32_t*>(at);
}

// A block mover: kRows output rows, the words of source columns in, in + 4,
// ...; lines(in, step, rows, c, streaming) writes the line at column c of
// each, rows[i][c + k] = the word at in + 4 * i + k * step, and
// copyLine(from, to, streaming) one line from anywhere to a line boundary.

// One row at a time, where there are no vectors.
struct ScalarLines {
    static constexpr int kRows = 1;
    static KELVOR_ALWAYS_INLINE void lines(const uint8_t* in, ptrdiff_t step, uint32_t* const* rows, int c,
                                           bool streaming) {
        moveLine(in, step, rows[0] + c, streaming);
    }
    static KELVOR_ALWAYS_INLINE void copyLine(const uint32_t* from, uint32_t* to, bool streaming) {
        moveLine(reinterpret_cast<const uint8_t*>(from), 4, to, streaming);
    }
};

#if KELVOR_STREAMING_STORES
// Four rows from 4 x 4 transposes of SSE2 vectors.
struct Sse2Lines {
    static constexpr int kRows = 4;
    static KELVOR_ALWAYS_INLINE void lines(const uint8_t* in, ptrdiff_t step, uint32_t* const* rows, int c,
                                           bool streaming) {
        __m128i line[kRows][4];
        for (int k = 0; k < 4; ++k) {
            auto load = [&](int i) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (4 * k + i) * step));
            };
            const __m128i a = load(0);
            const __m128i b = load(1);
            const __m128i c2 = load(2);
            const __m128i d = load(3);
            const __m128i ab01 = _mm_unpacklo_epi32(a, b);
            const __m128i cd01 = _mm_unpacklo_epi32(c2, d);
            const __m128i ab23 = _mm_unpackhi_epi32(a, b);
            const __m128i cd23 = _mm_unpackhi_epi32(c2, d);
            line[0][k] = _mm_unpacklo_epi64(ab01, cd01);
            line[1][k] = _mm_unpackhi_epi64(ab01, cd01);
            line[2][k] = _mm_unpacklo_epi64(ab23, cd23);
            line[3][k] = _mm_unpackhi_epi64(ab23, cd23);
        }
        for (int i = 0; i < kRows; ++i) {
            for (int k = 0; k < 4; ++k) storeFour(line[i][k], rows[i] + c + 4 * k, streaming);
        }
    }
    static KELVOR_ALWAYS_INLINE void copyLine(const uint32_t* from, uint32_t* to, bool streaming) {
        storeLine(from, to, streaming);
    }
};
using BaselineLines = Sse2Lines;
#else
using BaselineLines = ScalarLines;
#endif

#if KELVOR_HAVE_AVX2_CLONES
// Eight rows from 8 x 8 transposes of AVX2 vectors. Not always-inline, as an
// AVX2 helper cannot be inlined into the generic code between it and the
// clone's entry: the flattened clone (DispatchedApply.h) inlines them.
struct Avx2Lines {
    static constexpr int kRows = 8;
    static KELVOR_TARGET_AVX2 void lines(const uint8_t* in, ptrdiff_t step, uint32_t* const* rows, int c,
                                         bool streaming) {
        __m256i line[kRows][2];
        for (int k = 0; k < 2; ++k) {
            __m256i v[8];
            for (int i = 0; i < 8; ++i) {
                v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + (8 * k + i) * step));
            }
            __m256i pairs[8];  // words 2n, 2n + 1 of two source rows, per lane
            for (int i = 0; i < 8; i += 2) {
                pairs[i] = _mm256_unpacklo_epi32(v[i], v[i + 1]);
                pairs[i + 1] = _mm256_unpackhi_epi32(v[i], v[i + 1]);
            }
            __m256i quads[8];  // word n of four source rows, words n and n + 4 in the two lanes
            for (int i = 0; i < 8; i += 4) {
                quads[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
                quads[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
                quads[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
                quads[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
            }
            for (int n = 0; n < 4; ++n) {
                line[n][k] = _mm256_permute2x128_si256(quads[n], quads[n + 4], 0x20);
                line[n + 4][k] = _mm256_permute2x128_si256(quads[n], quads[n + 4], 0x31);
            }
        }
        for (int i = 0; i < kRows; ++i) {
            __m256i* to = reinterpret_cast<__m256i*>(rows[i] + c);
            for (int k = 0; k < 2; ++k) {
                if (streaming) {
                    _mm256_stream_si256(to + k, line[i][k]);
                } else {
                    _mm256_storeu_si256(to + k, line[i][k]);
                }
            }
        }
    }
    static KELVOR_TARGET_AVX2 void copyLine(const uint32_t* from, uint32_t* to, bool streaming) {
        for (int k = 0; k < kLineWords; k += 8) {
            const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + k));
            if (streaming) {
                _mm256_stream_si256(reinterpret_cast<__m256i*>(to + k), eight);
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + k), eight);
            }
        }
    }
};
#else
// Never run: without clones the dispatcher only takes the baseline.
using Avx2Lines = BaselineLines;
#endif

// One whole line: out[i] = the word at `in` + i * step bytes, for 16 words.
KELVOR_ALWAYS_INLINE void moveLine(const uint8_t* in, ptrdiff_t step, uint32_t* out, bool streaming) {
    auto word = [&](int i) { return *reinterpret_cast<const uint32_t*>(in + i * step); };
#if KELVOR_STREAMING_STORES
    if (streaming) {
        for (int k = 0; k < kLineWords; k += 4) {
            storeFour(_mm_set_epi32(static_cast<int>(word(k + 3)), static_cast<int>(word(k + 2)),
                                    static_cast<int>(word(k + 1)), static_cast<int>(word(k))),
                      out + k, true);
        }
        return;
    }
#else
    (void)streaming;
#endif
    for (int i = 0; i < kLineWords; ++i) out[i] = word(i);
}

}  // namespace quarterturn
