#include "ConvolutionBlurFilter.h"
#include "ConvolutionEdgeFilter.h"
#include "ConvolutionEmbossFilter.h"
#include "ConvolutionMeanFilter.h"
#include "ConvolutionMotionBlurFilter.h"
#include "ConvolutionSharpenFilter.h"
#include "IsaParam.h"
#include "LiteralFilters.h"
#include "PlacedSurface.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

template <class F>
TestSurface applyFilter(const SDL_Surface* source) {
    F filter;
    return TestSurface(filter.apply(source));
}

struct ConvolutionCase {
    const char* name;
    TestSurface (*apply)(const SDL_Surface*);
    TestImage (*literal)(const TestImage&);
    // The result on a flat image with channel value v.
    uint32_t (*flat)(uint32_t v);
    TestImage (*placed)(const TestImage& in, size_t sourceOffset, size_t outputOffset);
};

uint32_t same(uint32_t v) { return v; }
uint32_t black(uint32_t) { return 0; }
uint32_t midGrey(uint32_t) { return 128; }

enum FilterIndex { kBlur, kMotionBlur, kEdge, kEmboss, kMean, kSharpen };

const ConvolutionCase kFilters[] = {
    {"Blur", applyFilter<ConvolutionBlurFilter>, literalBlur, same, applyPlaced<ConvolutionBlurFilter>},
    {"MotionBlur", applyFilter<ConvolutionMotionBlurFilter>, literalMotionBlur, same, applyPlaced<ConvolutionMotionBlurFilter>},
    {"Edge", applyFilter<ConvolutionEdgeFilter>, literalEdge, black, applyPlaced<ConvolutionEdgeFilter>},
    {"Emboss", applyFilter<ConvolutionEmbossFilter>, literalEmboss, midGrey, applyPlaced<ConvolutionEmbossFilter>},
    {"Mean", applyFilter<ConvolutionMeanFilter>, literalMean, same, applyPlaced<ConvolutionMeanFilter>},
    {"Sharpen", applyFilter<ConvolutionSharpenFilter>, literalSharpen, same, applyPlaced<ConvolutionSharpenFilter>},
};

TestImage run(const ConvolutionCase& filter, const TestImage& image) {
    TestSurface source = toSurface(image);
    EXPECT_TRUE(source);
    TestSurface out = filter.apply(source.get());
    EXPECT_TRUE(out);
    if (!out) return TestImage{};
    EXPECT_EQ(out->format->BitsPerPixel, 32);
    return fromSurface(out.get());
}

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
        for (const ConvolutionCase& filter : kFilters) {
            const TestImage out = run(filter, image);
            ASSERT_EQ(out, filter.literal(image)) << filter.name << " on " << size.w << "x" << size.h;
            for (uint32_t word : out.px) ASSERT_EQ(word >> 24, 0xFFu) << filter.name;
        }
    }
}

// Sources and outputs whose rows start off a cache line: the same words at
// every placement. A width of 96 words puts every row at the same offset, 67
// moves it along from row to row.
TEST_P(ConvolutionFiltersTest, SameWordsAtEveryPlacement) {
    const struct {
        int w, h;
    } sizes[] = {{96, 5}, {67, 10}};
    uint32_t seed = 50;
    for (const auto& size : sizes) {
        const TestImage image = randomImage(size.w, size.h, seed++);
        for (const ConvolutionCase& filter : kFilters) {
            const TestImage expected = filter.literal(image);
            for (size_t sourceOffset : kPlacements) {
                for (size_t outputOffset : kPlacements) {
                    ASSERT_EQ(filter.placed(image, sourceOffset, outputOffset), expected)
                        << filter.name << " on " << size.w << "x" << size.h << ", source +" << sourceOffset
                        << ", output +" << outputOffset;
                }
            }
        }
    }
}

// Each channel on its own: R = v, G = 255 - v, B = v ^ 0x5A, top byte random.
TEST_P(ConvolutionFiltersTest, FlatColourForEveryValue) {
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t r = v, g = 255 - v, b = v ^ 0x5A;
        TestImage image = randomImage(10, 10, v);
        for (uint32_t& p : image.px) p = (p & 0xFF000000u) | r << 16 | g << 8 | b;
        for (const ConvolutionCase& filter : kFilters) {
            const uint32_t expected = 0xFF000000u | filter.flat(r) << 16 | filter.flat(g) << 8 | filter.flat(b);
            const TestImage out = run(filter, image);
            for (uint32_t word : out.px) ASSERT_EQ(word, expected) << filter.name << " v=" << v;
        }
    }
}

// A black 4 x 4 image whose top row is white: the bottom row sees it only through the wrap.
TEST_P(ConvolutionFiltersTest, TopWhiteRowWrapsToBottomRow) {
    TestImage image = blankImage(4, 4, 0xFF000000u);
    for (int x = 0; x < 4; ++x) image.at(x, 0) = 0xFFFFFFFFu;
    const struct {
        const ConvolutionCase& filter;
        uint32_t rows[4];
    } cases[] = {{kFilters[kMean], {85, 85, 0, 85}}, {kFilters[kBlur], {153, 51, 0, 51}}};
    for (const auto& c : cases) {
        const TestImage out = run(c.filter, image);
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
        const ConvolutionCase& filter;
        std::vector<Neighbour> lit;
        uint32_t rest;
    } cases[] = {
        {kFilters[kEdge], {{1, 0, 255}}, 0},
        {kFilters[kSharpen], {{1, 0, 255}}, 0},
        {kFilters[kEmboss], {{-1, -1, 255}, {0, -1, 255}, {-1, 0, 255}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, 128},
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
            EXPECT_EQ(run(c.filter, image), expected) << c.filter.name << " at " << place.x << "," << place.y;
        }
    }
}

// Three rows under nine kernel rows: output row 0 reads rows -4..4, that is
// 2, 0, 1, 2, 0, 1, 2, 0, 1. A white pixel at (0, 2) of a 9 x 3 image is read
// by row 0 only through i = 0, 3, 6, at columns x - 4, x - 1 and x + 2.
TEST_P(ConvolutionFiltersTest, MotionBlurWrapsAThreeRowImageMoreThanOnce) {
    TestImage image = blankImage(9, 3);
    image.at(0, 2) = 0x00FFFFFFu;
    const TestImage out = run(kFilters[kMotionBlur], image);
    const uint32_t row0[9] = {0, 28, 0, 0, 28, 0, 0, 28, 0};  // 255 / 9, truncated
    for (int x = 0; x < 9; ++x) EXPECT_EQ(out.at(x, 0), grey(row0[x])) << x;
    EXPECT_EQ(out, literalMotionBlur(image));
}

// Source and output rows with padding beyond 4 * w: both are walked through their pitch.
template <class F>
class PaddedOutput : public F {
public:
    std::vector<uint32_t> buffer;
    SDL_Surface* createSurface(int width, int height) override {
        const int pitchWords = width + 3;
        buffer.assign(static_cast<size_t>(pitchWords) * static_cast<size_t>(height), 0xDEADBEEFu);
        return SDL_CreateRGBSurfaceFrom(buffer.data(), width, height, 32, pitchWords * 4, 0, 0, 0, 0);
    }
};

template <class F>
TestImage applyPadded(const TestImage& image) {
    const int pitchWords = image.w + 5;
    std::vector<uint32_t> pixels(static_cast<size_t>(pitchWords) * static_cast<size_t>(image.h), 0x12345678u);
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x) pixels[static_cast<size_t>(y) * pitchWords + x] = image.at(x, y);
    }
    TestSurface source(SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), image.w, image.h, 32, pitchWords * 4,
                                                          SDL_PIXELFORMAT_ARGB8888));
    PaddedOutput<F> filter;
    TestSurface out(filter.apply(source.get()));
    EXPECT_TRUE(out);
    const TestImage result = fromSurface(out.get());
    for (int y = 0; y < image.h; ++y) {
        for (int x = image.w; x < image.w + 3; ++x) {
            EXPECT_EQ(filter.buffer[static_cast<size_t>(y) * (image.w + 3) + x], 0xDEADBEEFu) << "padding written";
        }
    }
    return result;
}

TEST_P(ConvolutionFiltersTest, RowsGoThroughThePitch) {
    const TestImage image = randomImage(11, 6, 77);
    EXPECT_EQ(applyPadded<ConvolutionEmbossFilter>(image), literalEmboss(image));
    EXPECT_EQ(applyPadded<ConvolutionBlurFilter>(image), literalBlur(image));
    EXPECT_EQ(applyPadded<ConvolutionMotionBlurFilter>(image), literalMotionBlur(image));
}

KELVOR_INSTANTIATE_FOR_EACH_ISA(ConvolutionFiltersTest);

// createSurface is reached through the dispatch table; when it fails, apply
// returns null.
template <class F>
class NoSurface : public F {
public:
    int calls = 0;
    int width = -1;
    int height = -1;
    SDL_Surface* createSurface(int w, int h) override {
        ++calls;
        width = w;
        height = h;
        return nullptr;
    }
};

template <class F>
void expectNullWithoutSurface() {
    const TestImage image = randomImage(7, 5, 3);
    TestSurface source = toSurface(image);
    NoSurface<F> filter;
    EXPECT_EQ(filter.apply(source.get()), nullptr);
    EXPECT_EQ(filter.calls, 1);
    EXPECT_EQ(filter.width, 7);
    EXPECT_EQ(filter.height, 5);
    EXPECT_EQ(fromSurface(source.get()), image) << "source changed";
}

TEST(ConvolutionFilters, NullWhenNoSurfaceCanBeMade) {
    expectNullWithoutSurface<ConvolutionBlurFilter>();
    expectNullWithoutSurface<ConvolutionMotionBlurFilter>();
    expectNullWithoutSurface<ConvolutionEdgeFilter>();
    expectNullWithoutSurface<ConvolutionEmbossFilter>();
    expectNullWithoutSurface<ConvolutionMeanFilter>();
    expectNullWithoutSurface<ConvolutionSharpenFilter>();
}

TEST(ConvolutionFilters, OutputIsANewSurfaceAndTheSourceStaysAsItWas) {
    const TestImage image = randomImage(6, 4, 9);
    TestSurface source = toSurface(image);
    for (const ConvolutionCase& filter : kFilters) {
        TestSurface out = filter.apply(source.get());
        ASSERT_TRUE(out);
        EXPECT_NE(out->pixels, source->pixels) << filter.name;
        EXPECT_EQ(out->w, 6);
        EXPECT_EQ(out->h, 4);
        EXPECT_EQ(fromSurface(source.get()), image) << filter.name;
    }
}

}  // namespace
