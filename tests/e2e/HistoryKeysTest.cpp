// Undo and redo through the history, seen in the saved PNG.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <functional>

// One key sequence and the reference, or chain of references, that gives the image the cursor
// should end on.
struct HistoryCase {
    const char* label;
    // The test adds " s Escape" itself. A sequence must not end in fullscreen, where the s would
    // only leave it and nothing would be saved.
    const char* keys;
    std::function<TestImage(const TestImage&)> expected;
};
inline void PrintTo(const HistoryCase& c, std::ostream* out) { *out << c.label; }

class HistoryKeyTest : public KelvorTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryKeyTest, SavedImageIsTheOneTheHistoryLeadsTo) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 41));
    const ExitStatus status = runWithKeys("input.png", std::string(GetParam().keys) + " s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // The input is opaque from the start, so opaque() also fits the cases that end on the loaded
    // image and not on a filter result.
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(GetParam().expected(in))));
}

// In the first case g and n make the steps start, g, n; two undos go back to the start and the
// redo stops at g, so the grayscale image is saved.
INSTANTIATE_TEST_SUITE_P(
    History, HistoryKeyTest,
    ::testing::Values(
        HistoryCase{"UndoTwiceRedoOnce", "g n ctrl+z ctrl+z ctrl+y", literalGrayscale},
        // A filter after two undos cuts off the redo branch: the chain is start, h, n.
        HistoryCase{"FilterAfterUndoDropsRedoSteps", "h v m ctrl+z ctrl+z n ctrl+y",
                    [](const TestImage& in) { return literalNegative(literalFlipHorizontal(in)); }},
        HistoryCase{"FilterWorksOnTheUndoneImage", "g ctrl+z n", literalNegative},
        HistoryCase{"UndoAtTheOldestDoesNothing", "ctrl+z ctrl+z n", literalNegative},
        HistoryCase{"RedoAtTheNewestDoesNothing", "n ctrl+y ctrl+y", literalNegative},
        HistoryCase{"UndoThenRedoShowsTheSameImage", "h ctrl+z ctrl+y", literalFlipHorizontal},
        HistoryCase{"RightCtrlUndoes", "n Control_R+z", unchanged},
        HistoryCase{"RightCtrlRedoes", "n ctrl+z Control_R+y", literalNegative},
        HistoryCase{"TurnsLeftThenRightGiveTheStart", "l r", unchanged}),
    [](const auto& info) { return std::string(info.param.label); });
// The turn makes the 37 x 23 image 23 x 37. Two undos go back over that change of size and the
// redo crosses it again, so a history that lost the sides would save a wrong image.
INSTANTIATE_TEST_SUITE_P(PortableHistory, HistoryKeyTest,
                         ::testing::Values(HistoryCase{"UndoAcrossATurn", "r g ctrl+z ctrl+z ctrl+y",
                                                       literalRotateRight}),
                         [](const auto& info) { return std::string(info.param.label); });

struct TransparencyCase {
    const char* label;
    const char* keys;
    // False where the cursor ends on the loaded image, true where it ends on a filter result.
    bool opaqueResult;
};
inline void PrintTo(const TransparencyCase& c, std::ostream* out) { *out << c.label; }

class TransparentInputTest : public KelvorTest, public ::testing::WithParamInterface<TransparencyCase> {};

// The loaded image keeps its alpha; every filter result is opaque, even where
// the words are only moved.
TEST_P(TransparentInputTest, OnlyFilterResultsBecomeOpaque) {
    // The input needs pixels that are not opaque, or in and opaque(in) would be equal and the two
    // outcomes could not be told apart.
    const TestImage in = writeInput(randomImage(37, 23, 42));
    const ExitStatus status = runWithKeys("input.png", std::string(GetParam().keys) + " s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), GetParam().opaqueResult ? opaque(in) : in));
}

// Each sequence leads back to the colours of the input, so the alpha alone decides: "l r" and "h
// h" get there through filters, "n ctrl+z" by going back to the loaded image.
INSTANTIATE_TEST_SUITE_P(History, TransparentInputTest,
                         ::testing::Values(TransparencyCase{"AsLoaded", "", false},
                                           TransparencyCase{"TurnedBack", "l r", true},
                                           TransparencyCase{"FlippedTwice", "h h", true},
                                           TransparencyCase{"UndoneToTheStart", "n ctrl+z", false}),
                         [](const auto& info) { return std::string(info.param.label); });
