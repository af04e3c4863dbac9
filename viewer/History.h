#pragma once

#include <SDL.h>

#include <cstddef>

struct Viewer;

struct HistoryNode {
    HistoryNode* prev = nullptr;
    HistoryNode* next = nullptr;
    SDL_Surface* surface = nullptr;
};

// The undo/redo chain with a cursor on the current node. It owns every node
// and its surface, and also the loose copy that undo and redo show (held by no
// node), until a later image replaces it.
struct History {
    HistoryNode* current = nullptr;
    SDL_Surface* loose = nullptr;
    // Snapshots' bytes; past the budget the oldest undo steps are dropped.
    size_t bytes = 0;
    size_t budget = defaultBudget();

    void push(SDL_Surface* surface);
    void undo(Viewer& viewer);
    void redo(Viewer& viewer);
    void release();

    // Frees `surface` if it is the loose copy (it is being replaced).
    void dropLoose(SDL_Surface* surface);

    // A quarter of the machine's memory, at least 256 MiB.
    static size_t defaultBudget();

private:
    void moveTo(Viewer& viewer, HistoryNode* node);
    void dropOldestOverBudget();
};
