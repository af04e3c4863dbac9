// What the window shows and how big it is, on the 800 x 600 screen.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

using namespace std::chrono_literals;

namespace {
// Each wait gets this limit for itself, so the rotation test with its four size waits may take up
// to four times as long before it fails.
constexpr auto kSettle = 5s;
}

// The pixel size of the input and the size its window must take, both as width then height.
struct SizeCase {
    XWindowSize image;
    XWindowSize window;
};
// googletest finds this overload by argument-dependent lookup and uses it to name the parameter in
// its output instead of dumping the struct's bytes.
inline void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.image << " image"; }

class WindowSizeTest : public KelvorTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(WindowSizeTest, WindowFitsTheImageIntoTheScreen) {
    const SizeCase c = GetParam();
    writeInput(opaqueRandomImage(c.image.w, c.image.h, 21));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    // The wait comes before the comparison because the window may not have its final size when it
    // first appears.
    const std::optional<XWindowSize> size = x().waitForSize(window(), c.window, kSettle);
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, c.window) << "for a " << toString(c.image) << " image";
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

// Small images get the least window, large ones the screen less its margins
// (720 x 450) at their aspect ratio, in single precision: a square 480 image
// gets 449 x 450.
INSTANTIATE_TEST_SUITE_P(Display, WindowSizeTest,
                         ::testing::Values(SizeCase{{100, 100}, {200, 200}}, SizeCase{{300, 300}, {300, 300}},
                                           SizeCase{{700, 200}, {700, 200}}, SizeCase{{480, 640}, {337, 450}},
                                           SizeCase{{900, 300}, {720, 240}}, SizeCase{{300, 900}, {150, 450}},
                                           SizeCase{{480, 480}, {449, 450}}),
                         [](const auto& info) {
                             // Parameter names must be unique within the suite, so a second case
                             // with the same image and window sizes would clash.
                             return toString(info.param.image) + "_in_" + toString(info.param.window);
                         });

// An image smaller than the 200 x 200 least window keeps its size and is centred: 50 x 80 leaves
// (200 - 50) / 2 = 75 columns on the left and (200 - 80) / 2 = 60 rows above.
TEST_F(KelvorTest, SmallImageIsDrawnUnscaledInTheMiddleOfItsWindow) {
    const TestImage in = writeInput(opaqueRandomImage(50, 80, 22));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    EXPECT_EQ(x().waitForSize(window(), {200, 200}, kSettle), XWindowSize({200, 200}));
    const TestImage expected = placedOnBlack(in, 200, 200, 75, 60);
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), expected, file(".shot.png"), kSettle), expected));

    // A turn redraws the image, now 80 x 50, around the same centre; undo puts it back.
    press("r");
    // The turn swaps the sides, so the margins swap too, to 60 and 75, while the window stays 200
    // x 200.
    const TestImage turned = placedOnBlack(literalRotateRight(in), 200, 200, 60, 75);
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), turned, file(".shot.png"), kSettle), turned));
    press("ctrl+z");
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), expected, file(".shot.png"), kSettle), expected));

    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

// 300 x 300 lies between the least window and the 720 x 450 limit, so neither scaling nor a border
// applies and the input itself is the expected picture.
TEST_F(KelvorTest, ImageOfTheWindowsOwnSizeIsShownOneToOne) {
    const TestImage in = writeInput(opaqueRandomImage(300, 300, 23));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    EXPECT_EQ(x().waitForSize(window(), {300, 300}, kSettle), XWindowSize({300, 300}));
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), in, file(".shot.png"), kSettle), in));
    // The window follows the current image.
    press("n");
    const TestImage negative = opaque(literalNegative(in));
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), negative, file(".shot.png"), kSettle), negative));
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

// Turning a non-square image resizes the window; undo and redo follow it.
TEST_F(KelvorTest, RotationResizesTheWindowAndUndoRestoresIt) {
    writeInput(opaqueRandomImage(640, 480, 24));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    // The height is the tighter limit: 450 / 480 = 0.9375, and 640 * 0.9375 = 600.
    EXPECT_EQ(x().waitForSize(window(), {600, 450}, kSettle), XWindowSize({600, 450}));
    press("l");
    // Turned to 480 x 640, the scale is 450 / 640 = 0.703125; the width of 337.5 is cut to 337.
    EXPECT_EQ(x().waitForSize(window(), {337, 450}, kSettle), XWindowSize({337, 450}));
    press("ctrl+z");
    EXPECT_EQ(x().waitForSize(window(), {600, 450}, kSettle), XWindowSize({600, 450}));
    press("ctrl+y");
    EXPECT_EQ(x().waitForSize(window(), {337, 450}, kSettle), XWindowSize({337, 450}));
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}
