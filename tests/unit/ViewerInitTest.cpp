/*
 * Starts a viewer on image files built byte by byte and checks how each start ends. A test passes
 * its bytes to the fixture's writeFile, which stores them in a temporary directory and leaves the
 * name in path for viewer.init to open. Refused files must give -1, an error on stderr and no
 * window, while a good one must leave its decoded pixels in viewer.image. Stderr is captured just
 * before init, so that only the start's own output is examined.
 */
#include "ErrorOutput.h"
#include "TempDirectory.h"
#include "Viewer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Start-up on the dummy video driver, from a file written by the test.
class ViewerInitTest : public ::testing::Test {
protected:
    void SetUp() override { SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); }
    // Runs after refused starts too, when viewer.window is still null.
    void TearDown() override { viewer.shutdown(); }

    void writeFile(const std::string& extension, const std::vector<unsigned char>& bytes) {
        path = directory.file("image" + extension);
        // The string is built from an iterator range, so zero bytes inside the image data don't
        // cut it short.
        writeTextFile(path, std::string(bytes.begin(), bytes.end()));
    }

    Viewer viewer;
    TempDirectory directory;
    std::string path;
};

// A 109-byte PNG whose tRNS chunk claims more bytes than the file has: a
// reader that ignores short reads loops on it for ever.
const std::vector<unsigned char> kShortReadLoopPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x08, 0x03, 0x00, 0x00, 0x00, 0x25, 0xd5, 0x44, 0xfc, 0x00, 0x00, 0x00,
    0x0c, 0x50, 0x4c, 0x54, 0x45, 0xff, 0xff, 0xff, 0x4a, 0x07, 0x3a, 0x6f, 0x07, 0x57, 0xde, 0x06, 0xae, 0x48,
    0x9d, 0x1f, 0x06, 0x00, 0x00, 0x2b, 0x01, 0x74, 0x52, 0x4e, 0x53, 0x00, 0x40, 0xe6, 0xd8, 0x66, 0x00, 0x00,
    0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0x60, 0x60, 0x60, 0x64, 0x62, 0x60, 0x60, 0x06, 0x00,
    0x00, 0x18, 0x00, 0x07, 0x0f, 0x38, 0x41, 0x22, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
    0x60};

TEST_F(ViewerInitTest, APngThatEndsTooSoonFailsInsteadOfHanging) {
    writeFile(".png", kShortReadLoopPng);
    testing::internal::CaptureStderr();
    EXPECT_EQ(viewer.init(path.c_str()), -1);
    EXPECT_TRUE(reportsError(testing::internal::GetCapturedStderr(), "Image init error"));
    EXPECT_EQ(viewer.window, nullptr);
}

struct EmptyImage {
    const char* label;
    int w;
    int h;
};
void PrintTo(const EmptyImage& c, std::ostream* out) { *out << c.label; }

// ViewerInitTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class EmptyImageTest : public ViewerInitTest, public ::testing::WithParamInterface<EmptyImage> {};

// SDL_image reads a TGA of no pixels as an empty image, which no texture can hold.
TEST_P(EmptyImageTest, IsRefusedBeforeAnyWindow) {
    const EmptyImage& c = GetParam();
    // Low byte first with the high byte fixed at 0, so a side must stay below 256.
    const auto le16 = [](int v) { return std::vector<unsigned char>{static_cast<unsigned char>(v), 0}; };
    std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 24, 0, 0, 0, 0};
    for (const int side : {c.w, c.h}) {
        const std::vector<unsigned char> bytes = le16(side);
        tga.insert(tga.end(), bytes.begin(), bytes.end());
    }
    // The last two header bytes: 32 bits per pixel, and 0x20 for rows stored from the top down. No
    // pixel data follows, as a side of 0 leaves none to store.
    tga.insert(tga.end(), {32, 0x20});
    writeFile(".tga", tga);
    testing::internal::CaptureStderr();
    EXPECT_EQ(viewer.init(path.c_str()), -1);
    const std::string text = path + " has no pixels (" + std::to_string(c.w) + " x " + std::to_string(c.h) + ")";
    EXPECT_TRUE(reportsError(testing::internal::GetCapturedStderr(), "Image init error: " + text));
    EXPECT_EQ(viewer.window, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Startup, EmptyImageTest,
                         ::testing::Values(EmptyImage{"NoColumns", 0, 2}, EmptyImage{"NoRows", 3, 0},
                                           EmptyImage{"Nothing", 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// TGA has no signature: only the file's extension tells SDL_image what it is.
TEST_F(ViewerInitTest, AFormatKnownOnlyByItsExtensionStillOpens) {
    std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 24, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x20};
    for (int i = 0; i < 3 * 2; ++i) tga.insert(tga.end(), {0x10, 0x20, 0x30, 0xFF});
    writeFile(".tga", tga);
    ASSERT_EQ(viewer.init(path.c_str()), 0) << SDL_GetError();
    ASSERT_NE(viewer.image, nullptr);
    EXPECT_EQ(viewer.image->w, 3);
    EXPECT_EQ(viewer.image->h, 2);
    // TGA stores a pixel as blue, green, red, alpha, so the bytes 10 20 30 FF become alpha FF, red
    // 30, green 20, blue 10 in the ARGB word.
    EXPECT_EQ(static_cast<const Uint32*>(viewer.image->pixels)[0], 0xFF302010u);
}
}  // namespace
