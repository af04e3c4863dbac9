// What every point and geometric filter promises its caller: a new surface of
// the right size and format, the source untouched, and null with nothing
// written when no output surface can be made.
#include "FilterRun.h"

#include <cstdint>
#include <cstring>

namespace {

using PointFilterContract = FilterOnIsaTest;

TEST_P(PointFilterContract, MakesANewSurfaceOfTheRightShapeAndFormat) {
    const TestImage in = randomImage(23, 9, 3);
    TestSurface source = toSurface(in);
    ASSERT_TRUE(source);
    TestSurface out(filter().apply(source.get()));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->w, filter().swapsSides ? in.h : in.w);
    EXPECT_EQ(out->h, filter().swapsSides ? in.w : in.h);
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

// Whatever the source's top bytes, the channel filters write 0xFF and the
// geometric ones carry each word whole, as the literal references do.
TEST_P(PointFilterContract, TopByteOfEveryOutputPixel) {
    TestImage in = randomImage(19, 13, 4);
    const uint32_t tops[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    for (size_t i = 0; i < in.px.size(); ++i) in.px[i] = (in.px[i] & 0x00FFFFFFu) | tops[i % 6] << 24;
    const TestImage out = applyTo(filter(), in);
    const TestImage expected = filter().literal(in);
    ASSERT_EQ(out.px.size(), expected.px.size());
    for (size_t i = 0; i < out.px.size(); ++i) EXPECT_EQ(out.px[i] >> 24, expected.px[i] >> 24) << "pixel " << i;
}

TEST_P(PointFilterContract, FailingCreateSurfaceGivesNullAndLeavesTheSourceAlone) {
    const TestImage in = randomImage(40, 30, 6);
    TestSurface source = toSurface(in);
    ASSERT_TRUE(source);
    PreparedOutput none;
    EXPECT_EQ(filter().applyInto(source.get(), none), nullptr);
    EXPECT_EQ(none.calls, 1);
    EXPECT_TRUE(fromSurface(source.get()) == in);
}

// With no pixels there is nothing to visit: the output is what createSurface made.
TEST_P(PointFilterContract, EmptySourceGivesTheEmptyOutput) {
    struct Shape {
        int w, h;
    };
    for (const Shape shape : {Shape{0, 5}, Shape{5, 0}, Shape{0, 0}}) {
        SCOPED_TRACE(testing::Message() << shape.w << " x " << shape.h);
        TestSurface source(SDL_CreateRGBSurfaceWithFormat(0, shape.w, shape.h, 32, SDL_PIXELFORMAT_ARGB8888));
        ASSERT_TRUE(source) << SDL_GetError();
        TestSurface out(filter().apply(source.get()));
        ASSERT_TRUE(out) << SDL_GetError();
        EXPECT_EQ(out->w, filter().swapsSides ? shape.h : shape.w);
        EXPECT_EQ(out->h, filter().swapsSides ? shape.w : shape.h);
    }
}

TEST_P(PointFilterContract, OneByOneGivesOneByOne) {
    const TestImage in = imageOf(1, 1, {0x3C123456u});
    const TestImage out = applyTo(filter(), in);
    EXPECT_TRUE(out == filter().literal(in));
    EXPECT_EQ(out.w, 1);
    EXPECT_EQ(out.h, 1);
}

INSTANTIATE_TEST_SUITE_P(AllPointFilters, PointFilterContract,
                         testing::Combine(testing::ValuesIn(filtersOf(FilterFamily::PointOrGeometric)),
                                          KELVOR_POINT_FILTER_ISAS),
                         filterOnIsaName);

}  // namespace
