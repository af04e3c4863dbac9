#pragma once

#include <cstdint>

// Loops that store whole 64-byte cache lines (streaming stores, or full-width
// vectors) start each row at its own first line boundary, so that where the
// allocator puts an image does not change their speed.

// Words from `row` to its next cache-line boundary (0 when it is on one). A
// row off a word boundary, which SDL never makes, has no such start: 0.
inline int wordsToCacheLine(const uint32_t* row) {
    const uintptr_t misplaced = reinterpret_cast<uintptr_t>(row) & 63;
    if (misplaced % 4 != 0) return 0;
    return static_cast<int>((64 - misplaced) & 63) / 4;
}
