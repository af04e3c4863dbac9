/*
 * Chooses a row's PNG filter by trial: filterRow runs each of the five filters without an output
 * buffer, keeps the type with the smallest sum, then runs that one again to write its bytes. The
 * filters are instances of one template reached through kFilters, whose order must match the
 * FilterType values. No state is kept between calls.
 */
#include "saving/PngRowFilter.h"

#include <cstdlib>

namespace {
constexpr size_t kBytesPerPixel = 4;

enum FilterType : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Ties go to left, then above, an order PNG fixes because the decoder must repeat the choice. With
// left 10, above 20 and aboveLeft 12 the distances are 8, 2 and 6, so 20 is returned.
uint8_t paethPredictor(int left, int above, int aboveLeft) {
    const int towardsLeft = std::abs(above - aboveLeft);
    const int towardsAbove = std::abs(left - aboveLeft);
    const int towardsAboveLeft = std::abs(left + above - 2 * aboveLeft);
    if (towardsLeft <= towardsAbove && towardsLeft <= towardsAboveLeft) return static_cast<uint8_t>(left);
    if (towardsAbove <= towardsAboveLeft) return static_cast<uint8_t>(above);
    return static_cast<uint8_t>(aboveLeft);
}

// Runs one filter over the row: the sum of its output bytes' absolute values
// as signed bytes, and, when `out` is not null, the output itself. The first
// pixel, which has no left neighbour, is apart so the main loop has no test.
template <FilterType type>
uint64_t runFilter(const uint8_t* row, const uint8_t* prior, size_t rowBytes, uint8_t* out) {
    uint64_t sum = 0;
    const auto step = [&](size_t i, int left, int aboveLeft) {
        const int above = prior[i];
        int predicted = 0;
        if (type == kSub) predicted = left;
        if (type == kUp) predicted = above;
        if (type == kAverage) predicted = (left + above) >> 1;
        if (type == kPaeth) predicted = paethPredictor(left, above, aboveLeft);
        // The difference wraps modulo 256, which the decoder's addition undoes: 2 - 5 is stored as
        // 253 and adds 3 to the sum.
        const uint8_t value = static_cast<uint8_t>(row[i] - predicted);
        if (out) out[i] = value;
        sum += static_cast<unsigned>(std::abs(static_cast<int>(static_cast<int8_t>(value))));
    };
    const size_t first = rowBytes < kBytesPerPixel ? rowBytes : kBytesPerPixel;
    for (size_t i = 0; i < first; ++i) step(i, 0, 0);
    for (size_t i = first; i < rowBytes; ++i) step(i, row[i - kBytesPerPixel], prior[i - kBytesPerPixel]);
    return sum;
}

using FilterRun = uint64_t (*)(const uint8_t*, const uint8_t*, size_t, uint8_t*);
constexpr FilterRun kFilters[] = {runFilter<kNone>, runFilter<kSub>, runFilter<kUp>, runFilter<kAverage>,
                                  runFilter<kPaeth>};
}  // namespace

void filterRow(const uint8_t* row, const uint8_t* prior, size_t rowBytes, uint8_t* out) {
    uint8_t best = kNone;
    uint64_t bestSum = kFilters[kNone](row, prior, rowBytes, nullptr);
    for (uint8_t type = kSub; type <= kPaeth; ++type) {
        const uint64_t sum = kFilters[type](row, prior, rowBytes, nullptr);
        if (sum < bestSum) {
            best = type;
            bestSum = sum;
        }
    }
    out[0] = best;
    // Neighbours are read from the unfiltered rows during this pass, so out needs rowBytes + 1
    // bytes that overlap neither row nor prior.
    kFilters[best](row, prior, rowBytes, out + 1);
}
