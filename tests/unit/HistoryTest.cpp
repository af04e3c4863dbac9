#include "ViewerFixture.h"

#include <vector>

namespace {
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

TEST_F(HistoryTest, PushKeepsTheVerySurfaceAsTheNewestNode) {
    showAndPush(kStart);
    EXPECT_EQ(viewer.history.current->surface, viewer.image);
    EXPECT_EQ(viewer.history.current->prev, nullptr);
    EXPECT_EQ(viewer.history.loose, nullptr);
}

TEST_F(HistoryTest, PushingAfterUndoCutsTheRedoBranch) {
    for (uint32_t c : {kStart, kA, kB, kC}) showAndPush(c);
    viewer.history.undo(viewer);
    viewer.history.undo(viewer);
    EXPECT_EQ(shownColour(), kA);
    showAndPush(kD);

    size_t current = 0;
    EXPECT_EQ(chain(&current), (std::vector<uint32_t>{kStart, kA, kD}));
    EXPECT_EQ(current, 2u);
    viewer.history.redo(viewer);
    EXPECT_EQ(shownColour(), kD);
    EXPECT_EQ(viewer.history.current->next, nullptr);
}

TEST_F(HistoryTest, UndoAndRedoShowACopyHeldByNoNode) {
    for (uint32_t c : {kStart, kA}) showAndPush(c);
    HistoryNode* newest = viewer.history.current;

    viewer.history.undo(viewer);
    EXPECT_EQ(shownColour(), kStart);
    EXPECT_NE(viewer.image, viewer.history.current->surface);
    EXPECT_EQ(viewer.history.loose, viewer.image);

    viewer.history.redo(viewer);
    EXPECT_EQ(viewer.history.current, newest);
    EXPECT_EQ(shownColour(), kA);
    EXPECT_NE(viewer.image, newest->surface);
    EXPECT_EQ(viewer.history.loose, viewer.image);
}

TEST_F(HistoryTest, UndoOnTheOldestAndRedoOnTheNewestDoNothing) {
    showAndPush(kStart);
    SDL_Surface* shown = viewer.image;
    viewer.history.undo(viewer);
    EXPECT_EQ(viewer.image, shown);
    viewer.history.redo(viewer);
    EXPECT_EQ(viewer.image, shown);
    EXPECT_EQ(viewer.history.loose, nullptr);
}

// Under LeakSanitizer this also shows that every loose copy is freed exactly once.
TEST_F(HistoryTest, ALooseCopyIsReleasedWhenReplacedAndAtTeardown) {
    for (uint32_t c : {kStart, kA, kB}) showAndPush(c);
    viewer.history.undo(viewer);
    viewer.history.undo(viewer);  // the first copy is replaced by the second
    viewer.history.redo(viewer);
    showAndPush(kC);  // a new image replaces the last copy
    EXPECT_EQ(viewer.history.loose, nullptr);
    viewer.history.undo(viewer);
    EXPECT_NE(viewer.history.loose, nullptr);  // left for teardown
}

TEST_F(HistoryTest, OldestStepsAreDroppedPastTheBudget) {
    const size_t imageBytes = 8 * 6 * 4;
    viewer.history.budget = 3 * imageBytes;
    for (uint32_t c : {kStart, kA, kB, kC, kD}) showAndPush(c);
    EXPECT_EQ(chain(), (std::vector<uint32_t>{kB, kC, kD}));
    EXPECT_EQ(viewer.history.bytes, 3 * imageBytes);
    viewer.history.undo(viewer);
    viewer.history.undo(viewer);
    viewer.history.undo(viewer);
    EXPECT_EQ(shownColour(), kB);
}

TEST_F(HistoryTest, TheCurrentNodeIsKeptEvenAboveTheBudget) {
    viewer.history.budget = 10;
    for (uint32_t c : {kStart, kA, kB}) showAndPush(c);
    EXPECT_EQ(chain(), (std::vector<uint32_t>{kB}));
    EXPECT_EQ(viewer.history.current->surface, viewer.image);
}

TEST_F(HistoryTest, ReleaseEmptiesTheHistory) {
    for (uint32_t c : {kStart, kA, kB}) showAndPush(c);
    viewer.history.undo(viewer);
    viewer.history.release();
    EXPECT_EQ(viewer.history.current, nullptr);
    EXPECT_EQ(viewer.history.loose, nullptr);
    EXPECT_EQ(viewer.history.bytes, 0u);
    viewer.image = nullptr;  // freed with the history, as at teardown
}

TEST(HistoryBudget, IsAQuarterOfMemoryAndAtLeast256MiB) {
    const size_t budget = History::defaultBudget();
    EXPECT_GE(budget, size_t{256} << 20);
    EXPECT_GE(budget, static_cast<size_t>(SDL_GetSystemRAM()) / 4 * (size_t{1} << 20));
}
}  // namespace
