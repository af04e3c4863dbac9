#include "FilterRun.h"
#include "IsaTest.h"
#include "LiteralFilters.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::vector<FilterCase> kConvolutions = filtersOf(FilterFamily::Convolution);

uint32_t same(uint32_t v) { return v; }
uint32_t black(uint32_t) { return 0; }
uint32_t midGrey(uint32_t) { return 128; }

// Each filter's result on a flat image with channel value v.
const struct {
    const char* filter;
    uint32_t (*flat)(uint32_t v);
} kFlatResults[] = {
    {"ConvolutionBlurFilter", same},   {"ConvolutionMotionBlurFilter", same}, {"ConvolutionEdgeFilter", black},
    {"ConvolutionEmbossFilter", midGrey}, {"ConvolutionMeanFilter", same},     {"ConvolutionSharpenFilter", same},
};

uint32_t grey(uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }

using ConvolutionFiltersTest = IsaTest;

// Tiny images (under the 9 x 9 kernel too), widths that are no multiple of a
// vector or of the engine's block, and a few larger ones.
TEST_P(ConvolutionFiltersTest, MatchLiteralBitForBit) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 2}, {3, 9}, {9, 3}, {1, 13}, {13, 1}, {4, 4},   {5, 7},
                 {17, 6}, {31, 33}, {67, 5}, {255, 4}, {257, 3}, {520, 11}, {96, 64}};
    uint32_t seed = 1;
    for (const auto& size : sizes) {
        const TestImage image = randomImage(size.w, size.h, seed++);
        for (const FilterCase& filter : kConvolutions) {
            const TestImage out = applyTo(filter, image);
            ASSERT_EQ(out, filter.literal(image)) << filter.name << " on " << size.w << "x" << size.h;
            for (uint32_t word : out.px) ASSERT_EQ(word >> 24, 0xFFu) << filter.name;
        }
    }
}

// Each channel on its own: R = v, G = 255 - v, B = v ^ 0x5A, top byte random.
TEST_P(ConvolutionFiltersTest, FlatColourForEveryValue) {
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t r = v, g = 255 - v, b = v ^ 0x5A;
        TestImage image = randomImage(10, 10, v);
        for (uint32_t& p : image.px) p = (p & 0xFF000000u) | r << 16 | g << 8 | b;
        for (const auto& result : kFlatResults) {
            const uint32_t expected = 0xFF000000u | result.flat(r) << 16 | result.flat(g) << 8 | result.flat(b);
            const TestImage out = applyTo(filterNamed(result.filter), image);
            for (uint32_t word : out.px) ASSERT_EQ(word, expected) << result.filter << " v=" << v;
        }
    }
}

// A black 4 x 4 image whose top row is white: the bottom row sees it only through the wrap.
TEST_P(ConvolutionFiltersTest, TopWhiteRowWrapsToBottomRow) {
    TestImage image = blankImage(4, 4, 0xFF000000u);
    for (int x = 0; x < 4; ++x) image.at(x, 0) = 0xFFFFFFFFu;
    const struct {
        const FilterCase& filter;
        uint32_t rows[4];
    } cases[] = {{filterNamed("ConvolutionMeanFilter"), {85, 85, 0, 85}},
                 {filterNamed("ConvolutionBlurFilter"), {153, 51, 0, 51}}};
    for (const auto& c : cases) {
        const TestImage out = applyTo(c.filter, image);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(out.at(x, y), grey(c.rows[y])) << c.filter.name << " " << x << "," << y;
            }
        }
    }
}

// One white pixel on black, in the middle and in a corner (where its
// neighbours wrap). `lit` maps a neighbour offset to the expected value;
// every other pixel gets `rest`.
TEST_P(ConvolutionFiltersTest, SingleWhitePixel) {
    struct Neighbour {
        int dx, dy;
        uint32_t value;
    };
    const struct {
        const FilterCase& filter;
        std::vector<Neighbour> lit;
        uint32_t rest;
    } cases[] = {
        {filterNamed("ConvolutionEdgeFilter"), {{1, 0, 255}}, 0},
        {filterNamed("ConvolutionSharpenFilter"), {{1, 0, 255}}, 0},
        {filterNamed("ConvolutionEmbossFilter"),
         {{-1, -1, 255}, {0, -1, 255}, {-1, 0, 255}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
         128},
    };
    const struct {
        int w, h, x, y;
    } places[] = {{5, 5, 2, 2}, {4, 3, 0, 0}, {3, 3, 2, 2}};
    for (const auto& place : places) {
        TestImage image = blankImage(place.w, place.h);
        image.at(place.x, place.y) = 0x00FFFFFFu;
        for (const auto& c : cases) {
            TestImage expected = blankImage(place.w, place.h, grey(c.rest));
            for (const Neighbour& n : c.lit) {
                expected.at((place.x + n.dx + place.w) % place.w, (place.y + n.dy + place.h) % place.h) = grey(n.value);
            }
            EXPECT_EQ(applyTo(c.filter, image), expected) << c.filter.name << " at " << place.x << "," << place.y;
        }
    }
}

// Three rows under nine kernel rows: output row 0 reads rows -4..4, that is
// 2, 0, 1, 2, 0, 1, 2, 0, 1. A white pixel at (0, 2) of a 9 x 3 image is read
// by row 0 only through i = 0, 3, 6, at columns x - 4, x - 1 and x + 2.
TEST_P(ConvolutionFiltersTest, MotionBlurWrapsAThreeRowImageMoreThanOnce) {
    TestImage image = blankImage(9, 3);
    image.at(0, 2) = 0x00FFFFFFu;
    const TestImage out = applyTo(filterNamed("ConvolutionMotionBlurFilter"), image);
    const uint32_t row0[9] = {0, 28, 0, 0, 28, 0, 0, 28, 0};  // 255 / 9, truncated
    for (int x = 0; x < 9; ++x) EXPECT_EQ(out.at(x, 0), grey(row0[x])) << x;
    EXPECT_EQ(out, literalMotionBlur(image));
}

KELVOR_INSTANTIATE_FOR_EACH_ISA(ConvolutionFiltersTest);

}  // namespace
