#include "ViewerFixture.h"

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

TEST(HistoryBudget, IsAQuarterOfMemoryAndAtLeast256MiB) {
    const size_t budget = History::defaultBudget();
    EXPECT_GE(budget, size_t{256} << 20);
    EXPECT_GE(budget, static_cast<size_t>(SDL_GetSystemRAM()) / 4 * (size_t{1} << 20));
}
}  // namespace
