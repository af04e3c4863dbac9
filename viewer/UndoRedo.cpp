// Stepping through the history, and making room in it: the history holds the
// snapshots, the Viewer shows a node's snapshot and keeps the copy it shows.
#include "Viewer.h"

#include "MemoryBudget.h"

namespace {
void show(Viewer& viewer, HistoryNode* node);
}  // namespace

void Viewer::undo() { show(*this, history.older()); }

void Viewer::redo() { show(*this, history.newer()); }

void Viewer::record() {
    // Not recorded, but still owned: it goes when a later image replaces it.
    if (!history.push(image)) shownCopy = image;
}

bool Viewer::makeRoom(const SDL_Surface* keep) {
    return history.dropForRoom(static_cast<size_t>(kWorkingCopies * imageBytes(keep->w, keep->h)), keep) > 0;
}

namespace {
void show(Viewer& viewer, HistoryNode* node) {
    if (!node || !node->surface) return;
    // The cursor stays on the node being shown when this one cannot be: the
    // next filter then works on, and is pushed after, the image on the screen.
    if (viewer.setImage(node->surface) != 0) return;
    viewer.history.moveTo(node);
    viewer.shownCopy = viewer.image;
}
}  // namespace
