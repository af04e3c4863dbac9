// Every point and geometric filter against its literal reference, bit for bit,
// on both instruction-set builds of its hot loop.
#include "FilterRun.h"
#include "PaddedSurface.h"
#include "PlacedSurface.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

// A source whose rows are longer than its width (padding full of noise), and
// an output that is padded too: rows must be found through each surface's pitch.
TEST_P(PointFilterDifferential, ReadsAndWritesRowsThroughThePitch) {
    const int w = 45;
    const int h = 38;
    const int pitchWords = w + 5;
    const TestImage noise = randomImage(pitchWords, h, 77);
    std::vector<uint32_t> words = noise.px;
    TestSurface source(SDL_CreateRGBSurfaceWithFormatFrom(words.data(), w, h, 32, pitchWords * 4,
                                                          SDL_PIXELFORMAT_ARGB8888));
    ASSERT_TRUE(source) << SDL_GetError();
    const TestImage in = fromSurface(source.get());

    TestSurface out(filter().apply(source.get()));
    ASSERT_TRUE(out);
    EXPECT_TRUE(fromSurface(out.get()) == filter().literal(in));

    PaddedSurface padded(filter().swapsSides ? h : w, filter().swapsSides ? w : h);
    PreparedOutput output;
    output.surface = padded.get();
    ASSERT_EQ(filter().applyInto(source.get(), output), padded.get());
    EXPECT_EQ(output.width, padded.get()->w);
    EXPECT_EQ(output.height, padded.get()->h);
    EXPECT_TRUE(fromSurface(padded.get()) == filter().literal(in));
    EXPECT_TRUE(padded.paddingIntact());
}

// Rows that start off a cache line, in the source, the output or both: loops
// that align their stores to the output's lines must give the same words at
// every placement. Output widths of a multiple of 16 words put every row at
// the same offset; the others move each row's offset along.
TEST_P(PointFilterDifferential, SameWordsAtEveryPlacement) {
    const Size sizes[] = {{48, 35}, {37, 64}, {149, 131}};
    uint32_t seed = 40;
    for (const Size& size : sizes) {
        const TestImage in = randomImage(size.w, size.h, seed++);
        const TestImage expected = filter().literal(in);
        for (size_t sourceOffset : kPlacements) {
            for (size_t outputOffset : kPlacements) {
                EXPECT_TRUE(applyPlaced(filter(), in, sourceOffset, outputOffset) == expected)
                    << size.w << " x " << size.h << ", source +" << sourceOffset << ", output +" << outputOffset;
            }
        }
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
