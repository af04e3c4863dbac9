#pragma once

#include <SDL.h>

#include <cstddef>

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
// Viewer moves the cursor and shows the node it lands on.
struct History {
    HistoryNode* current = nullptr;
    // Snapshots' bytes; past the budget the oldest undo steps after the
    // loaded image are dropped.
    size_t bytes = 0;
    size_t budget = defaultBudget();

    History() = default;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Appends `surface` after the current node, cutting off the redo steps,
    // and takes it over. False, with `surface` still the caller's, when no
    // node can be allocated.
    bool push(SDL_Surface* surface);
    // Move the cursor one node back or forward; the node moved to, or null
    // (cursor unchanged) at either end of the chain.
    const HistoryNode* stepBack();
    const HistoryNode* stepForward();
    void release();

    // A quarter of the machine's memory, at least 256 MiB.
    static size_t defaultBudget();

private:
    void dropOldestOverBudget();
};
