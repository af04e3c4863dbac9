// Images at the size limits: one side past the renderer's largest texture is
// refused with a message box, a 10000 x 10000 image takes filters, undo and a
// save exactly, within the memory its history may hold, and sessions of mixed
// keys on the largest images, with the default renderer and measured from
// outside, stay within the bound the README states (the program and its
// decoder), with no box while the history has steps it can drop, also under
// an address-space limit.
#include "HistoryModel.h"
#include "ImageFiles.h"
#include "KelvorTest.h"
#include "RendererProbe.h"

#include "MemoryBudget.h"
#include "SystemMemory.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {
constexpr size_t kMiB = size_t{1} << 20;
// Left to the rest of the system while the program runs.
constexpr size_t kHeadroom = 512 * kMiB;

// The program's own resident size with the OpenGL driver loaded (about 100
// MiB measured), and the growth the budget reserves for.
constexpr uint64_t kOwnSize = 128 * kMiB + kResidentReserve;

struct BoundCase {
    const char* label;
    int side;
    // RLIMIT_AS of the program (through prlimit), or 0 for none.
    uint64_t addressSpace;
    uint32_t seed;
};
inline void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.label; }

// The bound the README states: the least of a quarter of the machine's
// memory, the control group's limit and the address-space limit, or, for an
// image too large for that, the two images the history always keeps and a
// command's working copies, with the program's own size on top.
uint64_t statedBound(const MemoryLimits& limits, uint64_t bytes) {
    const uint64_t share = std::min({limits.physical / kPhysicalShare, limits.controlGroup, limits.addressSpace,
                                     limits.dataSegment});
    return std::max(share, (2 + kWorkingCopies) * bytes + kOwnSize);
}

// Copies of `tile` side by side over a w x h image.
TestImage tiled(const TestImage& tile, int w, int h) {
    TestImage image = blankImage(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) image.at(x, y) = tile.at(x % tile.w, y % tile.h);
    }
    return image;
}
}  // namespace

struct OversizeCase {
    const char* label;
    // One pixel wider than the limit and 2 high, or one taller and 2 wide.
    bool wide;
};
inline void PrintTo(const OversizeCase& c, std::ostream* out) { *out << c.label; }

class OversizeImageTest : public KelvorTest, public ::testing::WithParamInterface<OversizeCase> {};

// The limit is the one SDL's OpenGL renderer reports on this display: 16384 on
// a side with Mesa under Xvfb.
TEST_P(OversizeImageTest, OneSidePastTheTextureLimitShowsImageTooLargeAndExitsWithMinusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the GL driver's own leaks on unload would be reported";
#endif
    const std::optional<RendererLimits> gl = probeRenderer(display().name(), "opengl");
    if (!gl || gl->name != "opengl" || gl->maxTextureWidth == 0 || gl->maxTextureHeight == 0) {
        GTEST_SKIP() << "no OpenGL renderer with a texture limit on this display";
    }
    const TestImage in = GetParam().wide ? opaqueRandomImage(gl->maxTextureWidth + 1, 2, 91)
                                         : opaqueRandomImage(2, gl->maxTextureHeight + 1, 92);
    writePng(in, file("input.png"));
    readDrawnText();
    start({"input.png"}, {{"SDL_RENDER_DRIVER=opengl"}, {}});
    const std::optional<TopLevelWindow> box = waitForMessageBox();
    ASSERT_TRUE(box) << "no message box appeared; stderr: " << programStderr();
    EXPECT_EQ(box->title, "Image too large");
    EXPECT_TRUE(drewText("Image exceeds maximum texture dimensions"));
    dismissMessageBox(box->id);
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    EXPECT_TRUE(x().topLevelWindows().empty()) << "a window outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Huge, OversizeImageTest,
                         ::testing::Values(OversizeCase{"TooWide", true}, OversizeCase{"TooTall", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A 10000 x 10000 image made of copies of a small random tile. Each filter
// wraps around the edges, and the image's sides are whole multiples of the
// tile's, so every result is again made of copies of the filtered tile: the
// literal references need only filter the tile, and the saved image is still
// compared pixel for pixel. (The PNG compresses to about 5 MB.)
TEST_F(KelvorTest, TenThousandSquareImageTakesFiltersAndSavesExactly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a 400 MB image under the sanitizers takes too long, and its peak memory means nothing there";
#endif
    constexpr int kSide = 10000;
    constexpr size_t kImageBytes = size_t{kSide} * kSide * 4;
    // A point filter, a convolution, an undo, then a turn: the history holds
    // four snapshots at most (the start, g, n, and b until l's result cuts it
    // off), and with the images in flight the bound is about 3.4 GiB.
    const std::string keys = "g n b ctrl+z l s";
    HistoryModel model(kImageBytes, largestHistoryBudget(kImageBytes));
    for (const std::string& key : keyList(keys)) model.press(key);
    const size_t bound = model.residentMemoryBound();
    const std::optional<size_t> available = availableMemory();
    if (available && *available < bound + kHeadroom) {
        GTEST_SKIP() << "needs " << (bound + kHeadroom) / kMiB << " MiB, " << *available / kMiB << " MiB available";
    }
    const TestImage tile = opaqueRandomImage(80, 50, 93);
    writePng(tiled(tile, kSide, kSide), file("input.png"));

    // The software renderer, so that the memory bound is exact (see residentMemoryBound).
    start({"input.png"}, {kSoftwareRenderer, {}});
    ASSERT_TRUE(openMainWindow(60s));
    press(keys);
    ASSERT_TRUE(waitForFile(kPngOutput, 2min)) << "no save";
    const std::optional<size_t> peak = program().peakResidentBytes();
    press("Escape");
    const ExitStatus status = waitForExit(1min);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();

    EXPECT_TRUE(withinResidentMemoryBound(peak, model));
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), tiled(model.current(tile), kSide, kSide)));
}


class MemoryBoundTest : public KelvorTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(MemoryBoundTest, ASessionOfMixedKeysStaysWithinTheStatedBoundWithoutABox) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "gigabyte images under the sanitizers take too long, and their peak memory means nothing there";
#endif
    const BoundCase& c = GetParam();
    const uint64_t bytes = imageBytes(c.side, c.side);
    MemoryLimits limits = readMemoryLimits();
    if (c.addressSpace > 0) limits.addressSpace = std::min(limits.addressSpace, c.addressSpace);
    const uint64_t bound = statedBound(limits, bytes);
    const std::optional<size_t> available = availableMemory();
    if (available && *available < bound + kHeadroom) {
        GTEST_SKIP() << "needs " << (bound + kHeadroom) / kMiB << " MiB, " << *available / kMiB << " MiB available";
    }
    // The image itself plays no part: a tile repeated keeps the file small.
    writePng(tiled(opaqueRandomImage(64, 64, c.seed), c.side, c.side), file("input.png"));
    // 30 keys: filters, undo and redo, and bare Ctrl presses; the budget the
    // model is given does not matter, only the keys it draws.
    HistoryModel model(static_cast<size_t>(bytes), static_cast<size_t>(bytes));
    std::vector<std::string> keys = randomKeys(model, KeyMix{55, 25, 15, 0, 0, 0}, 29, c.seed);
    keys.push_back("s");

    RunOptions options;
    if (c.addressSpace > 0) options.runUnder = {"prlimit", "--as=" + std::to_string(c.addressSpace)};
    start({"input.png"}, options);
    ASSERT_TRUE(openMainWindow(90s));
    press(keys, 5);
    ASSERT_TRUE(waitForFile(kPngOutput, 8min)) << "no save: a box is up, or the program ended";
    EXPECT_EQ(x().topLevelWindows().size(), 1u) << "a message box appeared";
    press("Escape");
    const ExitStatus status = waitForExit(1min);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe() << "\n" << programStderr();

    const std::optional<size_t> peak = program().peakResidentAtExit();
    ASSERT_TRUE(peak) << "no peak read";
    RecordProperty("peakResidentMiB", std::to_string(*peak / kMiB));
    RecordProperty("boundMiB", std::to_string(bound / kMiB));
    EXPECT_LE(*peak, bound) << "peak " << *peak / kMiB << " MiB, bound " << bound / kMiB << " MiB";
    EXPECT_EQ(programStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Huge, MemoryBoundTest,
                         ::testing::Values(BoundCase{"Side16384", 16384, 0, 111},
                                           BoundCase{"Side8192UnderFiveGiBOfAddressSpace", 8192, 5ull << 30, 112}),
                         [](const auto& info) { return std::string(info.param.label); });
