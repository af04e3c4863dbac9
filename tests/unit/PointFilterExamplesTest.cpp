// Known values of the point filters and the geometric identities the
// filters must satisfy, on both instruction-set builds.
#include "FilterRun.h"
#include "PaddedSurface.h"
#include "PixelFormulas.h"
#include "PlacedSurface.h"
#include "simd/CacheLines.h"

#include <cstdint>
#include <iterator>
#include <vector>

namespace {

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t top = 0xFF) { return top << 24 | r << 16 | g << 8 | b; }

struct GreyCase {
    uint32_t r, g, b, y;
};

const GreyCase kGreyCases[] = {{255, 255, 255, 255}, {255, 0, 0, 54},       {0, 255, 0, 182}, {0, 0, 255, 18},
                               {128, 128, 128, 128}, {100, 150, 200, 142}, {0, 0, 0, 0}};

// Levels where single-precision rounding lands just under v.
const uint32_t kLevelsOneLow[] = {35, 41, 70, 73, 82, 140, 146, 164, 189, 207, 225};

uint32_t expectedGreyOf(uint32_t v) {
    for (uint32_t low : kLevelsOneLow)
        if (v == low) return v - 1;
    return v;
}

using PointFilterExamples = IsaTest;

TEST(PixelFormulas, GreyLevelTable) {
    for (const GreyCase& c : kGreyCases) {
        EXPECT_EQ(pixel::greyLevel(rgb(c.r, c.g, c.b)), c.y) << c.r << ", " << c.g << ", " << c.b;
        EXPECT_EQ(pixel::greyPixel(rgb(c.r, c.g, c.b, 0)), rgb(c.y, c.y, c.y));
    }
}

TEST(PixelFormulas, NegativeExample) {
    EXPECT_EQ(pixel::negativePixel(rgb(0x12, 0x34, 0x56, 0x00)), rgb(0xED, 0xCB, 0xA9));
    EXPECT_EQ(pixel::negativePixel(rgb(0x12, 0x34, 0x56, 0x80)), rgb(0xED, 0xCB, 0xA9));
}

// The table row by row, several times over so the vector loop sees it as well as the tail.
TEST_P(PointFilterExamples, GreyTableThroughApply) {
    std::vector<uint32_t> words;
    for (int repeat = 0; repeat < 5; ++repeat)
        for (const GreyCase& c : kGreyCases) words.push_back(rgb(c.r, c.g, c.b, static_cast<uint32_t>(repeat * 50)));
    const int n = static_cast<int>(words.size());
    const TestImage out = applyTo(filterNamed("GrayscaleFilter"), imageOf(n, 1, words));
    ASSERT_EQ(out.w, n);
    for (int x = 0; x < n; ++x) {
        const GreyCase& c = kGreyCases[static_cast<size_t>(x) % std::size(kGreyCases)];
        EXPECT_EQ(out.at(x, 0), rgb(c.y, c.y, c.y)) << c.r << ", " << c.g << ", " << c.b;
    }
}

TEST_P(PointFilterExamples, EveryGreyLevelMapsToItselfExceptElevenOneLow) {
    std::vector<uint32_t> words;
    for (uint32_t v = 0; v < 256; ++v) words.push_back(rgb(v, v, v));
    const TestImage out = applyTo(filterNamed("GrayscaleFilter"), imageOf(256, 1, words));
    ASSERT_EQ(out.w, 256);
    int oneLow = 0;
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t y = expectedGreyOf(v);
        EXPECT_EQ(out.at(static_cast<int>(v), 0), rgb(y, y, y)) << "level " << v;
        EXPECT_EQ(pixel::greyLevel(rgb(v, v, v)), y) << "level " << v;
        if (pixel::greyLevel(rgb(v, v, v)) != v) ++oneLow;
    }
    EXPECT_EQ(oneLow, 11);
}

TEST_P(PointFilterExamples, NegativeExampleAndTwiceGivesChannelsBack) {
    const TestImage in = imageOf(3, 1, {rgb(0x12, 0x34, 0x56, 0x00), rgb(0x12, 0x34, 0x56, 0x7F), rgb(0, 0, 0, 0)});
    const TestImage once = applyTo(filterNamed("NegativeFilter"), in);
    EXPECT_TRUE(once == imageOf(3, 1, {rgb(0xED, 0xCB, 0xA9), rgb(0xED, 0xCB, 0xA9), rgb(255, 255, 255)}));

    const TestImage random = randomImage(37, 11, 5);
    const TestImage twice = applyTo(filterNamed("NegativeFilter"), applyTo(filterNamed("NegativeFilter"), random));
    ASSERT_EQ(twice.px.size(), random.px.size());
    for (size_t i = 0; i < random.px.size(); ++i) EXPECT_EQ(twice.px[i], random.px[i] | 0xFF000000u);
}

// Words with distinct top bytes, so a filter that rebuilt them from channels would show.
const uint32_t p1 = 0x01A0B0C0, p2 = 0x02A1B1C1, p3 = 0x83A2B2C2, p4 = 0x04A3B3C3, p5 = 0xF5A4B4C4, p6 = 0x06A5B5C5;

struct MoveExample {
    const char* filter;
    TestImage in;
    TestImage out;
};

TEST_P(PointFilterExamples, MirrorAndTurnExamples) {
    const MoveExample examples[] = {
        {"FlipHorizontalFilter", imageOf(3, 1, {p1, p2, p3}), imageOf(3, 1, {p3, p2, p1})},
        {"FlipVerticalFilter", imageOf(1, 3, {p1, p2, p3}), imageOf(1, 3, {p3, p2, p1})},
        {"RotateLeftFilter", imageOf(2, 1, {p1, p2}), imageOf(1, 2, {p2, p1})},
        {"RotateRightFilter", imageOf(2, 1, {p1, p2}), imageOf(1, 2, {p1, p2})},
        {"RotateLeftFilter", imageOf(3, 2, {p1, p2, p3, p4, p5, p6}), imageOf(2, 3, {p3, p6, p2, p5, p1, p4})},
        {"RotateRightFilter", imageOf(3, 2, {p1, p2, p3, p4, p5, p6}), imageOf(2, 3, {p4, p1, p5, p2, p6, p3})},
    };
    for (const MoveExample& e : examples) {
        SCOPED_TRACE(testing::Message() << e.filter << " on " << e.in.w << " x " << e.in.h);
        EXPECT_TRUE(applyTo(filterNamed(e.filter), e.in) == e.out);
    }
}

TEST_P(PointFilterExamples, TurnsAndMirrorsUndoThemselves) {
    // Crosses tile and block edges in both directions.
    const TestImage in = randomImage(301, 83, 9);
    const auto run = [](const char* name, const TestImage& image) { return applyTo(filterNamed(name), image); };

    EXPECT_TRUE(run("RotateRightFilter", run("RotateLeftFilter", in)) == in);
    EXPECT_TRUE(run("RotateLeftFilter", run("RotateRightFilter", in)) == in);
    EXPECT_TRUE(run("FlipHorizontalFilter", run("FlipHorizontalFilter", in)) == in);
    EXPECT_TRUE(run("FlipVerticalFilter", run("FlipVerticalFilter", in)) == in);
    for (const char* turn : {"RotateLeftFilter", "RotateRightFilter"}) {
        TestImage image = in;
        for (int i = 0; i < 4; ++i) image = run(turn, image);
        EXPECT_TRUE(image == in) << "four times " << turn;
    }
    // Two turns the same way are both mirrors at once.
    EXPECT_TRUE(run("RotateLeftFilter", run("RotateLeftFilter", in)) ==
                run("FlipVerticalFilter", run("FlipHorizontalFilter", in)));
}

// Big outputs take the streaming-store paths; an output width that is not a
// multiple of 4 mixes 16-byte aligned rows with unaligned ones, and rows
// shorter than a cache line have no whole line to stream.
TEST_P(PointFilterExamples, LargeStreamedOutputsAreExactToo) {
    for (const TestImage& in : {randomImage(2053, 2051, 12), randomImage(13, 330001, 13)}) {
        ASSERT_GE(in.px.size() * 4, kStreamingBytes);
        for (const char* name : {"RotateLeftFilter", "RotateRightFilter", "FlipHorizontalFilter", "FlipVerticalFilter",
                                 "NegativeFilter"}) {
            const FilterCase& filter = filterNamed(name);
            const TestImage expected = filter.literal(in);
            EXPECT_TRUE(applyTo(filter, in) == expected) << name << " " << in.w << " x " << in.h;
            // Streamed lines follow each output row's own cache-line grid.
            EXPECT_TRUE(applyPlaced(filter, in, 32, 16) == expected)
                << name << " " << in.w << " x " << in.h << ", source +32, output +16";
            // Padding after each row shows a store past the row's end, which in
            // an unpadded output the next row's own stores would cover.
            PaddedSurface padded(expected.w, expected.h);
            PreparedOutput output;
            output.surface = padded.get();
            const TestSurface source = toSurface(in);
            ASSERT_EQ(filter.applyInto(source.get(), output), padded.get()) << name;
            EXPECT_TRUE(fromSurface(padded.get()) == expected && padded.paddingIntact())
                << name << " " << in.w << " x " << in.h << ", padded output rows";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothIsas, PointFilterExamples, KELVOR_POINT_FILTER_ISAS, isaTestName);

}  // namespace
