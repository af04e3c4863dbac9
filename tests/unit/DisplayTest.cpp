/*
 * Checks how the viewer takes in an image, sizes its window to it and draws it. A test hands
 * setImage a surface, directly or through showAndPush, then reads back the viewer's image,
 * texture, window size or shown colour. Failures are forced one step at a time, by refusing SDL an
 * allocation or taking the renderer away.
 */
#include "ErrorOutput.h"
#include "FailingAllocations.h"
#include "ViewerFixture.h"
#include "WindowSize.h"

#include <string>

namespace {
class DisplayTest : public ViewerFixture {};

TEST_F(DisplayTest, SetImageShowsAConvertedCopyAndKeepsTheSource) {
    const TestImage picture = randomImage(13, 7, 5);
    TestSurface source = toSurface(picture);
    ASSERT_EQ(viewer.setImage(source.get()), 0);
    EXPECT_NE(viewer.image, source.get());
    EXPECT_EQ(viewer.image->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    EXPECT_EQ(fromSurface(viewer.image), picture);
    EXPECT_NE(viewer.texture, nullptr);
    viewer.record();
}

// The second image keeps the width and changes only the height, from 300 to 210, so a resize that
// compared widths alone would fail here.
TEST_F(DisplayTest, TheFirstImageAndAChangedSizeResizeTheWindow) {
    showAndPush(0xFF112233, 300, 300);
    int w = 0, h = 0;
    SDL_GetWindowSize(viewer.window, &w, &h);
    SDL_Rect expected{};
    computeWindowSize(viewer.image, expected);
    EXPECT_EQ(w, expected.w);
    EXPECT_EQ(h, expected.h);

    showAndPush(0xFF112233, 300, 210);
    SDL_GetWindowSize(viewer.window, &w, &h);
    computeWindowSize(viewer.image, expected);
    EXPECT_EQ(w, expected.w);
    EXPECT_EQ(h, expected.h);
}

struct FailureCase {
    const char* title;
    int failingAllocation;  // 0: no allocation fails; the renderer is taken away instead
};

// Every failing step shows its box (on standard error here: the dummy driver
// has no message boxes) and leaves the last good image and its texture alone.
TEST_F(DisplayTest, AFailedStepLeavesTheLastGoodImageShown) {
    // The number picks the step: the first allocation of the image's size is the texture's, the
    // second the converted copy's. So 1 stops the texture, while 2 lets it through and stops the
    // conversion.
    const FailureCase cases[] = {
        {"Texture init error", 1},
        {"Surface convert error", 2},
        {"Renderer init error", 0},
    };
    showAndPush(0xFF445566, 40, 30);
    SDL_Surface* const goodImage = viewer.image;
    SDL_Texture* const goodTexture = viewer.texture;
    const TestSurface next = toSurface(blankImage(64, 64, 0xFF000000));
    // These 16384 bytes are the pixels of the next image; smaller requests are neither counted nor
    // failed.
    const size_t largeAllocation = 64 * 64 * 4;

    for (const FailureCase& c : cases) {
        SDL_Renderer* const renderer = viewer.renderer;
        testing::internal::CaptureStderr();
        int result = 0;
        if (c.failingAllocation > 0) {
            FailingAllocations failing(largeAllocation, c.failingAllocation);
            result = viewer.setImage(next.get());
        } else {
            viewer.renderer = nullptr;
            result = viewer.setImage(next.get());
            // Put back before the render call below draws with it.
            viewer.renderer = renderer;
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, -1) << c.title;
        EXPECT_TRUE(reportsError(errors, c.title));
        EXPECT_EQ(viewer.image, goodImage) << c.title;
        EXPECT_EQ(viewer.texture, goodTexture) << c.title;
        viewer.render();
    }
    EXPECT_EQ(shownColour(), 0xFF445566u);
}

TEST_F(DisplayTest, RenderWithoutAnImageOnlyClears) {
    viewer.render();
    EXPECT_EQ(viewer.image, nullptr);
}
}  // namespace
