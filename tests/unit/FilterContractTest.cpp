// What every filter promises its caller, on every instruction set: a new
// surface of the right size and format, the source untouched, rows found
// through each surface's pitch, the same words wherever the allocator puts
// the pixels, and null with nothing written when no output surface can be
// made or the source is not 32-bit words.
#include "FilterRun.h"
#include "PaddedSurface.h"
#include "PlacedSurface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct ImageRow {
    int w;
    int h;
    uint32_t seed;
};

using FilterContract = FilterOnIsaTest;

int outputWidth(const FilterCase& filter, int w, int h) { return filter.swapsSides ? h : w; }
int outputHeight(const FilterCase& filter, int w, int h) { return filter.swapsSides ? w : h; }

TEST_P(FilterContract, MakesANewSurfaceOfTheRightShapeAndFormat) {
    for (const ImageRow row : {ImageRow{23, 9, 3}, ImageRow{6, 4, 9}}) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        const TestImage in = randomImage(row.w, row.h, row.seed);
        TestSurface source = toSurface(in);
        ASSERT_TRUE(source);
        TestSurface out(filter().apply(source.get()));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->w, outputWidth(filter(), in.w, in.h));
        EXPECT_EQ(out->h, outputHeight(filter(), in.w, in.h));
        // createSurface's format: 32 bits, no alpha mask.
        EXPECT_EQ(out->format->BitsPerPixel, 32);
        EXPECT_EQ(out->format->Amask, 0u);

        // The source is unchanged, and the output owns its own pixels.
        EXPECT_TRUE(fromSurface(source.get()) == in);
        const auto* s = static_cast<const uint8_t*>(source->pixels);
        const auto* o = static_cast<const uint8_t*>(out->pixels);
        const size_t sBytes = static_cast<size_t>(source->pitch) * source->h;
        const size_t oBytes = static_cast<size_t>(out->pitch) * out->h;
        EXPECT_TRUE(o + oBytes <= s || s + sBytes <= o) << "output overlaps the source";
        std::memset(out->pixels, 0x99, oBytes);
        EXPECT_TRUE(fromSurface(source.get()) == in);
    }
}

// Whatever the source's top bytes, the channel filters write 0xFF and the
// geometric ones carry each word whole, as the literal references do.
TEST_P(FilterContract, TopByteOfEveryOutputPixel) {
    TestImage in = randomImage(19, 13, 4);
    const uint32_t tops[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    for (size_t i = 0; i < in.px.size(); ++i) in.px[i] = (in.px[i] & 0x00FFFFFFu) | tops[i % 6] << 24;
    const TestImage out = applyTo(filter(), in);
    const TestImage expected = filter().literal(in);
    ASSERT_EQ(out.px.size(), expected.px.size());
    for (size_t i = 0; i < out.px.size(); ++i) EXPECT_EQ(out.px[i] >> 24, expected.px[i] >> 24) << "pixel " << i;
}

// When createSurface fails, apply returns null, having asked once for the
// output's size, and the source stays as it was.
TEST_P(FilterContract, FailingCreateSurfaceGivesNullAndLeavesTheSourceAlone) {
    for (const ImageRow row : {ImageRow{40, 30, 6}, ImageRow{7, 5, 3}}) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        const TestImage in = randomImage(row.w, row.h, row.seed);
        TestSurface source = toSurface(in);
        ASSERT_TRUE(source);
        PreparedOutput none;
        EXPECT_EQ(filter().applyInto(source.get(), none), nullptr);
        EXPECT_EQ(none.calls, 1);
        EXPECT_EQ(none.width, outputWidth(filter(), in.w, in.h));
        EXPECT_EQ(none.height, outputHeight(filter(), in.w, in.h));
        EXPECT_TRUE(fromSurface(source.get()) == in);
    }
}

// Every filter reads 32-bit words: any other source is refused before an
// output is asked for, as it would otherwise be read past its rows' ends.
TEST_P(FilterContract, NullForASourceWithoutWordPixels) {
    TestSurface narrow(SDL_CreateRGBSurfaceWithFormat(0, 9, 4, 24, SDL_PIXELFORMAT_RGB24));
    ASSERT_TRUE(narrow);
    PreparedOutput output;
    EXPECT_EQ(filter().applyInto(narrow.get(), output), nullptr);
    EXPECT_EQ(output.calls, 0);
}

// With no pixels there is nothing to visit: the output is what createSurface made.
TEST_P(FilterContract, EmptySourceGivesTheEmptyOutput) {
    struct Shape {
        int w, h;
    };
    for (const Shape shape : {Shape{0, 5}, Shape{5, 0}, Shape{0, 0}}) {
        SCOPED_TRACE(testing::Message() << shape.w << " x " << shape.h);
        TestSurface source(SDL_CreateRGBSurfaceWithFormat(0, shape.w, shape.h, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(source) << SDL_GetError();
        TestSurface out(filter().apply(source.get()));
        ASSERT_TRUE(out) << SDL_GetError();
        EXPECT_EQ(out->w, outputWidth(filter(), shape.w, shape.h));
        EXPECT_EQ(out->h, outputHeight(filter(), shape.w, shape.h));
    }
}

TEST_P(FilterContract, OneByOneGivesOneByOne) {
    const TestImage in = imageOf(1, 1, {0x3C123456u});
    const TestImage out = applyTo(filter(), in);
    EXPECT_TRUE(out == filter().literal(in));
    EXPECT_EQ(out.w, 1);
    EXPECT_EQ(out.h, 1);
}

// A source whose rows are longer than its width (padding full of noise, or of
// one word), and an output that is padded too: rows must be found through
// each surface's pitch.
TEST_P(FilterContract, ReadsAndWritesRowsThroughThePitch) {
    const struct {
        int w, h;
        bool noise;  // else every padding word is 0x12345678
    } rows[] = {{45, 38, true}, {11, 6, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.w << " x " << row.h);
        const int pitchWords = row.w + 5;
        std::vector<uint32_t> words;
        if (row.noise) {
            words = randomImage(pitchWords, row.h, 77).px;
        } else {
            const TestImage image = randomImage(row.w, row.h, 77);
            words.assign(static_cast<size_t>(pitchWords) * static_cast<size_t>(row.h), 0x12345678u);
            for (int y = 0; y < row.h; ++y) {
                for (int x = 0; x < row.w; ++x) words[static_cast<size_t>(y) * pitchWords + x] = image.at(x, y);
            }
        }
        TestSurface source(SDL_CreateRGBSurfaceWithFormatFrom(words.data(), row.w, row.h, 32, pitchWords * 4,
                                                              SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(source) << SDL_GetError();
        const TestImage in = fromSurface(source.get());

        TestSurface out(filter().apply(source.get()));
        ASSERT_TRUE(out);
        EXPECT_TRUE(fromSurface(out.get()) == filter().literal(in));

        PaddedSurface padded(outputWidth(filter(), row.w, row.h), outputHeight(filter(), row.w, row.h));
        PreparedOutput output;
        output.surface = padded.get();
        ASSERT_EQ(filter().applyInto(source.get(), output), padded.get());
        EXPECT_EQ(output.width, padded.get()->w);
        EXPECT_EQ(output.height, padded.get()->h);
        EXPECT_TRUE(fromSurface(padded.get()) == filter().literal(in));
        EXPECT_TRUE(padded.paddingIntact()) << "wrote into the padding";
    }
}

// Rows that start off a cache line, in the source, the output or both: loops
// that align their stores to the output's lines must give the same words at
// every placement. Widths of a multiple of 16 words put every row at the same
// offset; the others move each row's offset along.
TEST_P(FilterContract, SameWordsAtEveryPlacement) {
    for (const ImageRow row : {ImageRow{48, 35, 40}, ImageRow{37, 64, 41}, ImageRow{149, 131, 42},
                               ImageRow{96, 5, 50}, ImageRow{67, 10, 51}}) {
        const TestImage in = randomImage(row.w, row.h, row.seed);
        const TestImage expected = filter().literal(in);
        for (size_t sourceOffset : kPlacements) {
            for (size_t outputOffset : kPlacements) {
                EXPECT_TRUE(applyPlaced(filter(), in, sourceOffset, outputOffset) == expected)
                    << row.w << " x " << row.h << ", source +" << sourceOffset << ", output +" << outputOffset;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFilters, FilterContract,
                         testing::Combine(testing::ValuesIn(allFilters()), KELVOR_EVERY_ISA), filterOnIsaName);

}  // namespace
