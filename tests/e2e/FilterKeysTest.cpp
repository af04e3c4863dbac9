// Every filter key, with and without Ctrl, checked through the saved PNG
// against the literal reference of its filter.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

namespace {
using Reference = TestImage (*)(const TestImage&);
}  // namespace

struct KeyCase {
    const char* label;
    const char* keys;
    Reference expected;
};
inline void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.label; }

class FilterKeyTest : public KelvorTest, public ::testing::WithParamInterface<KeyCase> {};

// Not square, so that a turn changes the size; small, so that a run takes no time.
TEST_P(FilterKeyTest, SavedImageIsTheFilteredInput) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 31));
    const ExitStatus status = runWithKeys("input.png", std::string(GetParam().keys) + " s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // The current image is fully opaque whatever the filter writes into the top byte.
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(GetParam().expected(in))));
}

// Ctrl is either Ctrl key; Shift and Alt change nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, FilterKeyTest,
    ::testing::Values(KeyCase{"B", "b", literalBlur}, KeyCase{"ShiftB", "shift+b", literalBlur},
                      KeyCase{"AltB", "alt+b", literalBlur}, KeyCase{"CtrlB", "ctrl+b", literalMotionBlur},
                      KeyCase{"RightCtrlB", "Control_R+b", literalMotionBlur},
                      KeyCase{"CtrlShiftB", "ctrl+shift+b", literalMotionBlur}, KeyCase{"E", "e", literalEdge},
                      KeyCase{"CtrlE", "ctrl+e", literalEmboss}, KeyCase{"RightCtrlE", "Control_R+e", literalEmboss},
                      KeyCase{"G", "g", literalGrayscale}, KeyCase{"CtrlG", "ctrl+g", literalGrayscale},
                      KeyCase{"H", "h", literalFlipHorizontal}, KeyCase{"CtrlH", "ctrl+h", literalFlipHorizontal},
                      KeyCase{"L", "l", literalRotateLeft}, KeyCase{"CtrlL", "ctrl+l", literalRotateLeft},
                      KeyCase{"M", "m", literalMean}, KeyCase{"CtrlM", "ctrl+m", literalMean},
                      KeyCase{"N", "n", literalNegative}, KeyCase{"CtrlN", "ctrl+n", literalNegative},
                      KeyCase{"P", "p", literalSharpen}, KeyCase{"CtrlP", "ctrl+p", literalSharpen},
                      KeyCase{"R", "r", literalRotateRight}, KeyCase{"CtrlR", "ctrl+r", literalRotateRight},
                      KeyCase{"V", "v", literalFlipVertical}, KeyCase{"CtrlV", "ctrl+v", literalFlipVertical},
                      KeyCase{"Z", "z", unchanged}, KeyCase{"Y", "y", unchanged},
                      KeyCase{"UnboundKeys", "q a Return space F1 ctrl+q", unchanged}),
    [](const auto& info) { return std::string(info.param.label); });
