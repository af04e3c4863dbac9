/*
 * Pins down how an image gets its window and where it is drawn inside it. One table fixes the
 * sizes fitWindow gives, another the rectangles placeImage gives for chosen targets. Two tests
 * cover a display that is too small and one that cannot be queried. The last test joins both
 * steps: each window from fitWindow goes straight into placeImage, so rounding in one that the
 * other does not tolerate shows up here.
 */
#include "ImagePlacement.h"
#include "WindowSize.h"

#include <gtest/gtest.h>

namespace {
struct FitCase {
    int imageW, imageH, windowW, windowH;
};

// An 800 x 600 display leaves a box of at most 720 x 450.
const FitCase kFitCases[] = {
    {100, 100, 200, 200}, {50, 80, 200, 200},  {300, 300, 300, 300}, {700, 200, 700, 200},
    {640, 480, 600, 450}, {480, 640, 337, 450}, {900, 300, 720, 240}, {300, 900, 150, 450},
    {480, 480, 449, 450}, {500, 750, 299, 450}, {100, 500, 180, 450}, {6000, 4000, 675, 450},
};

TEST(FitWindow, MatchesTheTableForAnEightHundredBySixHundredDisplay) {
    for (const FitCase& c : kFitCases) {
        const WindowSize size = fitWindow(c.imageW, c.imageH, 800, 600);
        EXPECT_EQ(size.w, c.windowW) << c.imageW << " x " << c.imageH;
        EXPECT_EQ(size.h, c.windowH) << c.imageW << " x " << c.imageH;
    }
}

// With margins of 80 and 150, a 50 x 100 display would leave a box of -30 x -50, so only sides of
// at least 1 are asked for.
TEST(FitWindow, ADisplaySmallerThanItsMarginsStillGivesAWindow) {
    const WindowSize size = fitWindow(640, 480, 50, 100);
    EXPECT_GE(size.w, 1);
    EXPECT_GE(size.h, 1);
}

TEST(ComputeWindowSize, LeavesThePositionAlone) {
    SDL_Surface image{};
    image.w = 640;
    image.h = 480;
    // Width and height start at 0, so the checks below show that both were written.
    SDL_Rect rect{12, 34, 0, 0};
    computeWindowSize(&image, rect);  // SDL is not initialised: falls back to a default display
    EXPECT_EQ(rect.x, 12);
    EXPECT_EQ(rect.y, 34);
    EXPECT_GT(rect.w, 0);
    EXPECT_GT(rect.h, 0);
}

// Where wholeTarget is set, rect only documents the result and is not compared.
struct PlacementCase {
    const char* what;
    int imageW, imageH, targetW, targetH;
    bool wholeTarget;
    SDL_Rect rect;
};

// The row 480 x 480 in 449 x 450 sits exactly on the tolerance: 449 * 480 - 450 * 480 is -480, and
// the longer side is 480.
const PlacementCase kPlacementCases[] = {
    {"small, centred in 200 x 200", 50, 80, 200, 200, false, {75, 60, 50, 80}},
    {"small, in fullscreen from the top left", 51, 99, 800, 600, false, {74, 50, 51, 99}},
    {"exactly 200", 200, 200, 200, 200, false, {0, 0, 200, 200}},
    {"large, stretched", 640, 480, 600, 450, true, {0, 0, 600, 450}},
    {"tall and narrow, fitted and centred", 100, 500, 180, 450, false, {45, 0, 90, 450}},
    {"wide and low, fitted and centred", 500, 100, 450, 180, false, {0, 45, 450, 90}},
    {"narrow, unscaled when it fits", 100, 300, 200, 300, false, {50, 0, 100, 300}},
    {"large, one pixel off its shape", 480, 480, 449, 450, true, {0, 0, 449, 450}},
    {"large, truncated on its short side", 201, 2000, 45, 450, true, {0, 0, 45, 450}},
    {"large in a wide screen, pillarboxed", 400, 400, 1920, 1080, false, {420, 0, 1080, 1080}},
    {"large in a tall window, letterboxed", 640, 480, 600, 900, false, {0, 225, 600, 450}},
    {"large in a resized window", 300, 900, 500, 450, false, {175, 0, 150, 450}},
};

TEST(PlaceImage, SmallLargeAndMixedImages) {
    for (const PlacementCase& c : kPlacementCases) {
        const ImagePlacement p = placeImage(c.imageW, c.imageH, c.targetW, c.targetH);
        EXPECT_EQ(p.wholeTarget, c.wholeTarget) << c.what;
        if (p.wholeTarget) continue;
        EXPECT_EQ(p.rect.x, c.rect.x) << c.what;
        EXPECT_EQ(p.rect.y, c.rect.y) << c.what;
        EXPECT_EQ(p.rect.w, c.rect.w) << c.what;
        EXPECT_EQ(p.rect.h, c.rect.h) << c.what;
        EXPECT_GE(p.rect.x, 0) << c.what;
        EXPECT_GE(p.rect.y, 0) << c.what;
    }
}
// Every window computeWindowSize makes for an image above 200 on both sides
// is drawn over whole, as it always was, on displays of many shapes.
TEST(PlaceImage, TheWindowMadeForAnImageIsUsedWhole) {
    const WindowSize displays[] = {{800, 600}, {1920, 1080}, {1280, 1024}, {3840, 2160}, {600, 800}};
    int checked = 0;
    for (const WindowSize display : displays) {
        // Starts at 201 because a side of 200 or less takes another path in placeImage.
        for (int w = 201; w <= 6000; w += 37) {
            for (int h = 201; h <= 6000; h += 41) {
                const WindowSize window = fitWindow(w, h, display.w, display.h);
                ASSERT_TRUE(placeImage(w, h, window.w, window.h).wholeTarget)
                    << w << " x " << h << " in " << window.w << " x " << window.h;
                ++checked;
            }
        }
    }
    // The steps give 157 widths and 142 heights on 5 displays, 111470 checks; the bound catches
    // loops cut down to almost nothing.
    EXPECT_GT(checked, 10000);
}
}  // namespace
