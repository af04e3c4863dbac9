// A window whose shape is not the image's (sized from outside, or fullscreen
// under a window manager) shows the whole image undistorted, as large as
// fits, centred on black.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr auto kSettle = 5s;

// Each pixel as a 2 x 2 block: an exact double size.
TestImage doubled(const TestImage& image) {
    TestImage big = blankImage(2 * image.w, 2 * image.h);
    for (int y = 0; y < big.h; ++y) {
        for (int x = 0; x < big.w; ++x) big.at(x, y) = image.at(x / 2, y / 2);
    }
    return big;
}

bool runsOk(const std::vector<std::string>& argv, const std::string& display) {
    const CommandResult result = runCommand(argv, display);
    EXPECT_TRUE(result.status.exitedWith(0)) << argv.front() << " " << argv[1] << ": " << result.err;
    return result.status.exitedWith(0);
}

struct ShapeCase {
    XWindowSize window;
    int x, y;
    bool doubledImage;
};
}  // namespace

TEST_F(KelvorTest, AWindowSizedFromOutsideKeepsTheImagesShape) {
    const TestImage in = writeInput(opaqueRandomImage(300, 300, 81));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    ASSERT_EQ(x().waitForSize(window(), {300, 300}, kSettle), XWindowSize({300, 300}));
    const std::string id = std::to_string(window());
    // On screen whole, so that every pixel of it can be looked at.
    ASSERT_TRUE(runsOk({"xdotool", "windowmove", id, "0", "0"}, display().name()));
    const ShapeCase cases[] = {
        {{600, 300}, 150, 0, false},  // wider: black left and right
        {{300, 500}, 0, 100, false},  // taller: black above and below
        {{700, 600}, 50, 0, true},    // room for twice the size
        {{300, 300}, 0, 0, false},    // its own size again: the whole window
    };
    for (const ShapeCase& c : cases) {
        ASSERT_TRUE(runsOk({"xdotool", "windowsize", id, std::to_string(c.window.w), std::to_string(c.window.h)},
                           display().name()));
        EXPECT_EQ(x().waitForSize(window(), c.window, kSettle), c.window);
        const TestImage expected = placedOnBlack(c.doubledImage ? doubled(in) : in, c.window.w, c.window.h, c.x, c.y);
        EXPECT_TRUE(sameImage(x().waitForPixels(window(), expected, file(".shot.png"), kSettle), expected))
            << "in " << toString(c.window);
    }
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

// Openbox honours the fullscreen request: the window becomes the 800 x 600
// screen, and the square image is drawn at twice its size between black bars.
TEST_F(KelvorTest, FullscreenUnderAWindowManagerKeepsTheImagesShape) {
    const TestImage in = writeInput(opaqueRandomImage(300, 300, 82));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    ASSERT_EQ(x().waitForSize(window(), {300, 300}, kSettle), XWindowSize({300, 300}));

    // Started now, it takes over the window that is already there.
    LaunchOptions wm;
    wm.argv = {"openbox"};
    wm.workingDirectory = directory();
    wm.environment = {"DISPLAY=" + display().name()};
    wm.stdoutPath = file(".openbox.out");
    wm.stderrPath = file(".openbox.err");
    ChildProcess openbox(wm);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool managing = false;
    while (!managing && std::chrono::steady_clock::now() < deadline) {
        const CommandResult root = runCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, display().name());
        managing = root.out.find("window id") != std::string::npos;
        if (!managing) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(managing) << "openbox did not start: " << readTextFile(file(".openbox.err"));
    // It manages the window once it has framed it (and says how wide the
    // frame is) and mapped it again: only a mapped window takes the focus.
    bool framed = false;
    while (!framed && std::chrono::steady_clock::now() < deadline) {
        framed = x().property(window(), "_NET_FRAME_EXTENTS").has_value() && x().viewable(window());
        if (!framed) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(framed) << "openbox did not take the window over";

    x().focus(window());
    press("f");
    EXPECT_EQ(x().waitForSize(window(), {800, 600}, kSettle), XWindowSize({800, 600}));
    const TestImage fullscreen = placedOnBlack(doubled(in), 800, 600, 100, 0);
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), fullscreen, file(".shot.png"), kSettle), fullscreen));

    // Leaving fullscreen gives back the window of the image's size, drawn
    // whole. The window manager may have moved the focus while it switched.
    x().focus(window());
    press("f");
    EXPECT_EQ(x().waitForSize(window(), {300, 300}, kSettle), XWindowSize({300, 300}));
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), in, file(".shot.png"), kSettle), in));
    x().focus(window());
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    openbox.terminate();
}
