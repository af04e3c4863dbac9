#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// One snapshot in the chain; the history owns it and its surface.
struct HistoryNode {
    HistoryNode* prev = nullptr;
    HistoryNode* next = nullptr;
    SDL_Surface* surface = nullptr;

    HistoryNode() = default;
    HistoryNode(const HistoryNode&) = delete;
    HistoryNode& operator=(const HistoryNode&) = delete;
};

// The undo/redo chain with a cursor on the current node, and its memory
// budget. It owns every node and its surface; it never shows anything: the
// Viewer shows a node and then moves the cursor onto it.
struct History {
    HistoryNode* current = nullptr;
    // Snapshots' bytes; past the budget the oldest undo steps after the
    // loaded image are dropped. No limit until start-up sets it (MemoryBudget.h).
    size_t bytes = 0;
    size_t budget = SIZE_MAX;

    History() = default;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Appends `surface` after the current node, cutting off the redo steps,
    // and takes it over. False, with `surface` still the caller's, when no
    // node can be allocated.
    bool push(SDL_Surface* surface);
    // The node an undo or a redo would show, or null at either end of the
    // chain. The cursor moves onto it only once it is shown (moveTo).
    HistoryNode* older() const;
    HistoryNode* newer() const;
    void moveTo(HistoryNode* node);
    // Makes room after an allocation failed: drops the oldest undo steps after
    // the loaded image, never the current node nor the one holding `keep`,
    // until `wanted` bytes are free or none is left to drop. The budget falls
    // to what is left and one image of `keep`'s size (the command's result),
    // so that the history does not grow back into the failure. The bytes freed.
    size_t dropForRoom(size_t wanted, const SDL_Surface* keep);
    void release();

private:
    void dropOldestOverBudget();
    // The oldest node after the loaded image that may go, or null.
    HistoryNode* oldestDroppable(const SDL_Surface* keep) const;
    void unlink(HistoryNode* node);
};
