#pragma once

#include <cstddef>
#include <cstdint>

// PNG row filtering for 8-bit RGBA rows (4 bytes a pixel).
//
// Writes the filtered form of `row` (rowBytes bytes) into `out`: the filter
// type byte, then rowBytes filtered bytes. `prior` is the row above, all zeros
// for the first row. The filter is the one whose output has the smallest sum
// of absolute values as signed bytes (the lowest type on a tie): a cheap guess
// at which output deflate packs best.
void filterRow(const uint8_t* row, const uint8_t* prior, size_t rowBytes, uint8_t* out);
