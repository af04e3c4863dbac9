#include "ErrorOutput.h"
#include "FailingAllocations.h"
#include "FilterCommand.h"
#include "NegativeFilter.h"
#include "ViewerFixture.h"

#include <functional>
#include <type_traits>
#include <vector>

namespace {
// Each owns raw SDL pointers: a copy would free them twice.
static_assert(!std::is_copy_constructible_v<Viewer> && !std::is_copy_assignable_v<Viewer>);
static_assert(!std::is_copy_constructible_v<History> && !std::is_copy_assignable_v<History>);
static_assert(!std::is_copy_constructible_v<HistoryNode> && !std::is_copy_assignable_v<HistoryNode>);

class HistoryTest : public ViewerFixture {
protected:
    // Colours of every node from the oldest, and the index of the current one.
    std::vector<uint32_t> chain(size_t* currentIndex = nullptr) const {
        const HistoryNode* node = viewer.history.current;
        while (node && node->prev) node = node->prev;
        std::vector<uint32_t> colours;
        for (; node; node = node->next) {
            if (node == viewer.history.current && currentIndex) *currentIndex = colours.size();
            colours.push_back(fromSurface(node->surface).at(0, 0));
        }
        return colours;
    }

    // An empty history and no image, as before start-up.
    void startOver() {
        viewer.history.release();
        viewer.history.budget = SIZE_MAX;
        SDL_FreeSurface(viewer.shownCopy);
        viewer.shownCopy = nullptr;
        viewer.image = nullptr;
    }
};

constexpr uint32_t kStart = 0xFF000001, kA = 0xFF00000A, kB = 0xFF00000B, kC = 0xFF00000C, kD = 0xFF00000D;
// The fixture's images are 8 x 6.
constexpr size_t kImageBytes = 8 * 6 * 4;

TEST_F(HistoryTest, PushKeepsTheVerySurfaceAsTheNewestNode) {
    showAndPush(kStart);
    EXPECT_EQ(viewer.history.current->surface, viewer.image);
    EXPECT_EQ(viewer.history.current->prev, nullptr);
    EXPECT_EQ(viewer.shownCopy, nullptr);
}

TEST_F(HistoryTest, PushingAfterUndoCutsTheRedoBranch) {
    for (uint32_t c : {kStart, kA, kB, kC}) showAndPush(c);
    viewer.undo();
    viewer.undo();
    EXPECT_EQ(shownColour(), kA);
    showAndPush(kD);

    size_t current = 0;
    EXPECT_EQ(chain(&current), (std::vector<uint32_t>{kStart, kA, kD}));
    EXPECT_EQ(current, 2u);
    // The cut-off steps no longer count against the budget.
    EXPECT_EQ(viewer.history.bytes, 3 * kImageBytes);
    viewer.redo();
    EXPECT_EQ(shownColour(), kD);
    EXPECT_EQ(viewer.history.current->next, nullptr);
}

TEST_F(HistoryTest, UndoAndRedoShowACopyHeldByNoNode) {
    for (uint32_t c : {kStart, kA}) showAndPush(c);
    HistoryNode* newest = viewer.history.current;

    viewer.undo();
    EXPECT_EQ(shownColour(), kStart);
    EXPECT_NE(viewer.image, viewer.history.current->surface);
    EXPECT_EQ(viewer.shownCopy, viewer.image);

    viewer.redo();
    EXPECT_EQ(viewer.history.current, newest);
    EXPECT_EQ(shownColour(), kA);
    EXPECT_NE(viewer.image, newest->surface);
    EXPECT_EQ(viewer.shownCopy, viewer.image);
}

TEST_F(HistoryTest, UndoOnTheOldestAndRedoOnTheNewestDoNothing) {
    showAndPush(kStart);
    SDL_Surface* shown = viewer.image;
    viewer.undo();
    EXPECT_EQ(viewer.image, shown);
    viewer.redo();
    EXPECT_EQ(viewer.image, shown);
    EXPECT_EQ(viewer.shownCopy, nullptr);
}

// Under LeakSanitizer this also shows that every copy undo or redo showed is freed exactly once.
TEST_F(HistoryTest, TheShownCopyIsReleasedWhenReplacedAndAtTeardown) {
    for (uint32_t c : {kStart, kA, kB}) showAndPush(c);
    viewer.undo();
    viewer.undo();  // the first copy is replaced by the second
    viewer.redo();
    showAndPush(kC);  // a new image replaces the last copy
    EXPECT_EQ(viewer.shownCopy, nullptr);
    viewer.undo();
    EXPECT_NE(viewer.shownCopy, nullptr);  // left for teardown
}

// The loaded image stays: undo always gets back to it.
TEST_F(HistoryTest, OldestStepsAfterTheLoadedImageAreDroppedPastTheBudget) {
    viewer.history.budget = 3 * kImageBytes;
    for (uint32_t c : {kStart, kA, kB, kC, kD}) showAndPush(c);
    EXPECT_EQ(chain(), (std::vector<uint32_t>{kStart, kC, kD}));
    EXPECT_EQ(viewer.history.bytes, 3 * kImageBytes);
    viewer.undo();
    viewer.undo();
    viewer.undo();
    EXPECT_EQ(shownColour(), kStart);
}

TEST_F(HistoryTest, TheLoadedAndTheCurrentImageAreKeptEvenAboveTheBudget) {
    viewer.history.budget = 10;
    for (uint32_t c : {kStart, kA, kB}) showAndPush(c);
    EXPECT_EQ(chain(), (std::vector<uint32_t>{kStart, kB}));
    EXPECT_EQ(viewer.history.current->surface, viewer.image);
    EXPECT_EQ(viewer.history.bytes, 2 * kImageBytes);
}

TEST_F(HistoryTest, ReleaseEmptiesTheHistory) {
    for (uint32_t c : {kStart, kA, kB}) showAndPush(c);
    viewer.undo();
    viewer.history.release();
    EXPECT_EQ(viewer.history.current, nullptr);
    EXPECT_EQ(viewer.history.bytes, 0u);
    EXPECT_NE(viewer.shownCopy, nullptr) << "the copy undo showed is the Viewer's, not the history's";
}

// A node that cannot be shown is not moved onto: the cursor stays on the
// image the window still shows, and the next result is pushed after it.
TEST_F(HistoryTest, AStepThatCannotBeShownLeavesTheCursor) {
    struct Case {
        const char* label;
        bool undo;
        std::vector<uint32_t> chainAfterNextPush;
    };
    const Case cases[] = {{"undo", true, {kStart, kA, kB, kD}}, {"redo", false, {kStart, kA, kD}}};
    for (const Case& c : cases) {
        for (uint32_t colour : {kStart, kA, kB}) showAndPush(colour);
        if (!c.undo) viewer.undo();
        const HistoryNode* const before = viewer.history.current;
        const uint32_t shown = shownColour();
        testing::internal::CaptureStderr();
        {
            // The texture's allocation, the first of an image's size, fails.
            FailingAllocations failing(kImageBytes, 1);
            c.undo ? viewer.undo() : viewer.redo();
        }
        EXPECT_TRUE(reportsError(testing::internal::GetCapturedStderr(), "Texture init error")) << c.label;
        EXPECT_EQ(viewer.history.current, before) << c.label;
        EXPECT_EQ(shownColour(), shown) << c.label;
        showAndPush(kD);
        EXPECT_EQ(chain(), c.chainAfterNextPush) << c.label;
        startOver();
    }
}

// An allocation that fails while the history holds steps it could drop costs
// the oldest of them, and the command then succeeds without a box.
TEST_F(HistoryTest, AFailedAllocationDropsTheOldestStepsAndTriesOnceMore) {
    struct Case {
        const char* label;
        std::function<void(Viewer&)> command;
        std::vector<uint32_t> chain;
        uint32_t shown;
        // What was left, and one image for the command's result.
        size_t budget;
    };
    const Case cases[] = {
        // The filter's result cannot be had: A and B make room for it.
        {"filter", [](Viewer& v) { applyFilter<NegativeFilter>(v); }, {kStart, kC, ~kC | 0xFF000000},
         ~kC | 0xFF000000, 3 * kImageBytes},
        // The texture for B cannot be had: A goes, B stays to be shown.
        {"undo", [](Viewer& v) { v.undo(); }, {kStart, kB, kC}, kB, 4 * kImageBytes},
    };
    for (const Case& c : cases) {
        for (uint32_t colour : {kStart, kA, kB, kC}) showAndPush(colour);
        testing::internal::CaptureStderr();
        {
            FailingAllocations failing(kImageBytes, 1);
            c.command(viewer);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.label;
        EXPECT_EQ(chain(), c.chain) << c.label;
        EXPECT_EQ(shownColour(), c.shown) << c.label;
        EXPECT_EQ(viewer.history.budget, c.budget) << c.label;
        startOver();
    }
}

// Without a step to drop, the failure is reported as it is.
TEST_F(HistoryTest, AFailedAllocationWithNothingToDropShowsTheBox) {
    for (uint32_t colour : {kStart, kA}) showAndPush(colour);
    testing::internal::CaptureStderr();
    {
        FailingAllocations failing(kImageBytes, 1);
        applyFilter<NegativeFilter>(viewer);
    }
    EXPECT_TRUE(reportsError(testing::internal::GetCapturedStderr(), "Filter error: Out of memory"));
    EXPECT_EQ(chain(), (std::vector<uint32_t>{kStart, kA}));
    EXPECT_EQ(viewer.history.budget, SIZE_MAX);
}
}  // namespace
