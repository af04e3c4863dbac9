// Every point and geometric filter against its literal reference, bit for bit,
// on both instruction-set builds of its hot loop.
#include "FilterRun.h"
#include "PlacedSurface.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Size {
    int w;
    int h;
};

// Degenerate shapes, sizes around the 8- and 16-word vector and block widths,
// ones that cross several tiles (128 columns) and chunks (512 rows) without
// being a multiple of anything, and one whose last chunk is shorter than a line.
const Size kSizes[] = {{1, 1},   {1, 29},   {29, 1},   {2, 2},   {7, 3},    {3, 7},   {8, 8},
                       {16, 16}, {17, 15},  {15, 17},  {33, 65}, {531, 149}, {149, 531}, {21, 517}};

using PointFilterDifferential = FilterOnIsaTest;

TEST_P(PointFilterDifferential, MatchesLiteralReferenceOnAwkwardSizes) {
    uint32_t seed = 1;
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        const TestImage in = randomImage(size.w, size.h, seed++);
        const TestImage out = applyTo(filter(), in);
        EXPECT_TRUE(out == filter().literal(in));
    }
}

// Outputs big enough to go out as streaming stores (16 MB and up), with
// neighbouring rows that start their lines at the same column (an output width
// of whole lines) and ones that do not, off a cache line in source and output.
TEST_P(PointFilterDifferential, SameWordsWhenTheOutputIsStreamed) {
    const Size sizes[] = {{2064, 2048}, {2053, 2047}};
    uint32_t seed = 90;
    for (const Size& size : sizes) {
        const TestImage in = randomImage(size.w, size.h, seed++);
        const TestImage expected = filter().literal(in);
        EXPECT_TRUE(applyPlaced(filter(), in, 0, 0) == expected) << size.w << " x " << size.h;
        EXPECT_TRUE(applyPlaced(filter(), in, 48, 16) == expected) << size.w << " x " << size.h << ", placed";
    }
}

INSTANTIATE_TEST_SUITE_P(AllPointFilters, PointFilterDifferential,
                         testing::Combine(testing::ValuesIn(filtersOf(FilterFamily::PointOrGeometric)),
                                          KELVOR_POINT_FILTER_ISAS),
                         filterOnIsaName);

}  // namespace
