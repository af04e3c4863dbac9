// In fullscreen the next key, whatever it is, only leaves fullscreen. Without a
// window manager the window keeps its size, so this is seen by what the keys do.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <functional>

struct FullscreenCase {
    const char* label;
    const char* keys;
    // Null: nothing may be saved.
    std::function<TestImage(const TestImage&)> expected;
};
inline void PrintTo(const FullscreenCase& c, std::ostream* out) { *out << c.label; }

class FullscreenTest : public KelvorTest, public ::testing::WithParamInterface<FullscreenCase> {};

TEST_P(FullscreenTest, FirstKeyOnlyLeavesFullscreen) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 51));
    const ExitStatus status = runWithKeys("input.png", GetParam().keys);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    if (GetParam().expected) {
        EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(GetParam().expected(in))));
    } else {
        EXPECT_FALSE(fileExists(file(kPngOutput))) << "S in fullscreen saved";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fullscreen, FullscreenTest,
    ::testing::Values(FullscreenCase{"FilterKeyOnlyLeaves", "f g s Escape", unchanged},
                      FullscreenCase{"SecondFilterKeyWorks", "f g g s Escape", literalGrayscale},
                      // Had the first Escape quit, nothing would be saved.
                      FullscreenCase{"EscapeOnlyLeaves", "f Escape s Escape", unchanged},
                      FullscreenCase{"SecondFOnlyLeaves", "f f n s Escape", literalNegative},
                      FullscreenCase{"CtrlFEntersToo", "ctrl+f n s Escape", unchanged},
                      // The Ctrl press is a key of its own: it leaves, and Z then undoes.
                      FullscreenCase{"CtrlPressLeavesAndZUndoes", "n f ctrl+z s Escape", unchanged},
                      FullscreenCase{"RightCtrlAloneLeaves", "f Control_R n s Escape", literalNegative},
                      FullscreenCase{"SaveKeyOnlyLeaves", "f s Escape", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });
