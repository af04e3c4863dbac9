// Stepping through the history: the history moves its cursor, the Viewer
// shows the node's snapshot and keeps the copy it shows.
#include "Viewer.h"

namespace {
void show(Viewer& viewer, const HistoryNode* node);
}  // namespace

void Viewer::undo() { show(*this, history.stepBack()); }

void Viewer::redo() { show(*this, history.stepForward()); }

void Viewer::record() {
    // Not recorded, but still owned: it goes when a later image replaces it.
    if (!history.push(image)) shownCopy = image;
}

namespace {
void show(Viewer& viewer, const HistoryNode* node) {
    // The cursor stays on the node even when it cannot be shown.
    if (!node || !node->surface) return;
    if (viewer.setImage(node->surface) == 0) viewer.shownCopy = viewer.image;
}
}  // namespace
