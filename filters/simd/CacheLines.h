#pragma once

#include "simd/SurfaceRows.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define KELVOR_STREAMING_STORES 1
#else
#define KELVOR_STREAMING_STORES 0
#endif

// Loops that store whole 64-byte cache lines (streaming stores, or full-width
// vectors) start each row at its own first line boundary, so that where the
// allocator puts an image does not change their speed.

constexpr int kLineWords = 16;  // words per 64-byte cache line

// Words from `row` to its next cache-line boundary (0 when it is on one). A
// row off a word boundary, which SDL never makes, has no such start: 0.
inline int wordsToCacheLine(const uint32_t* row) {
    const uintptr_t misplaced = reinterpret_cast<uintptr_t>(row) & 63;
    if (misplaced % 4 != 0) return 0;
    return static_cast<int>((64 - misplaced) & 63) / 4;
}

// The whole cache lines of a row of w words, on the row's own line grid:
// words [begin, end), a multiple of kLineWords long.
struct RowLines {
    int begin;
    int end;
};

inline RowLines wholeLines(const uint32_t* row, int w) {
    const int lead = wordsToCacheLine(row);
    const int begin = lead < w ? lead : w;
    return {begin, begin + (w - begin) / kLineWords * kLineWords};
}

// The streaming policy. Point filters and quarter turns stream outputs from
// this size up, which skips reading each output line into the cache before
// it is overwritten; smaller ones stay cached for whoever reads the result
// next. The convolution's vector tap loops stream every aligned store at any
// size: they write at a fraction of memcpy's speed, so a result left in the
// cache gains little beside the line reads normal stores add
// (docs/performance.md). Either way streamingStoresFinished() ends the image.
constexpr size_t kStreamingBytes = size_t{16} << 20;

inline bool streamsOutput(const SDL_Surface& out) {
    return KELVOR_STREAMING_STORES && onWordBoundaries(out) &&
           static_cast<size_t>(out.pitch) * static_cast<size_t>(out.h) >= kStreamingBytes;
}

#if KELVOR_STREAMING_STORES
// Four words to `to`, as a streaming store when `streaming` (then `to` is
// 16-byte aligned): the one SSE2 store of the lines the filters write.
inline void storeFour(__m128i four, uint32_t* to, bool streaming) {
    if (streaming) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), four);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), four);
    }
}

// One whole line from `from`, anywhere, to `to`, a line boundary, as
// streaming stores when `streaming`.
inline void storeLine(const uint32_t* from, uint32_t* to, bool streaming) {
    for (int k = 0; k < kLineWords; k += 4) {
        storeFour(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)), to + k, streaming);
    }
}
#endif

// Streaming stores are weakly ordered: this makes them visible before the
// caller reads the output.
inline void streamingStoresFinished() {
#if KELVOR_STREAMING_STORES
    _mm_sfence();
#endif
}
