/*
 * Keeps the chain of image snapshots that undo and redo walk, with a running byte total that must
 * match the nodes in it. A push cuts the redo steps, appends, moves the cursor and only then trims
 * to the budget, while dropForRoom trims on demand. Both pick a node with oldestDroppable and take
 * it out with unlink.
 */
#include "History.h"

#include <algorithm>
#include <new>

namespace {
size_t snapshotBytes(const SDL_Surface* s);
void freeNode(HistoryNode* node);
}  // namespace

bool History::push(SDL_Surface* surface) {
    auto* node = new (std::nothrow) HistoryNode;
    if (!node) return false;
    node->prev = current;
    node->surface = surface;
    if (current) {
        for (HistoryNode* n = current->next; n;) {
            HistoryNode* next = n->next;
            bytes -= snapshotBytes(n->surface);
            freeNode(n);
            n = next;
        }
        current->next = node;
    }
    current = node;
    bytes += snapshotBytes(surface);
    dropOldestOverBudget();
    return true;
}

HistoryNode* History::older() const { return current ? current->prev : nullptr; }

HistoryNode* History::newer() const { return current ? current->next : nullptr; }

void History::moveTo(HistoryNode* node) { current = node; }

size_t History::dropForRoom(size_t wanted, const SDL_Surface* keep) {
    size_t freed = 0;
    while (freed < wanted) {
        HistoryNode* dropped = oldestDroppable(keep);
        if (!dropped) break;
        // Counted before unlink, which frees the surface.
        freed += snapshotBytes(dropped->surface);
        unlink(dropped);
    }
    // What is left, and the command's own result.
    if (freed > 0) budget = std::min(budget, bytes + (keep ? snapshotBytes(keep) : 0));
    return freed;
}

// The loaded image stays, so that undo always gets back to it: the steps
// dropped are the oldest after it, never the current one.
void History::dropOldestOverBudget() {
    while (bytes > budget) {
        HistoryNode* dropped = oldestDroppable(nullptr);
        if (!dropped) break;
        unlink(dropped);
    }
}

HistoryNode* History::oldestDroppable(const SDL_Surface* keep) const {
    if (!current) return nullptr;
    HistoryNode* first = current;
    while (first->prev) first = first->prev;
    // The walk starts behind the first node and stops at the cursor: with A, B, C, D and the
    // cursor on C, only B can go.
    for (HistoryNode* n = first->next; n && n != current; n = n->next) {
        if (!keep || n->surface != keep) return n;
    }
    return nullptr;
}

void History::unlink(HistoryNode* node) {
    // prev is not null here, since oldestDroppable does not return the first node.
    node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    bytes -= snapshotBytes(node->surface);
    freeNode(node);
}

// Rewinds first, because the cursor may stand in mid-chain with nodes on both sides. The budget
// keeps its value.
void History::release() {
    if (!current) return;
    HistoryNode* node = current;
    while (node->prev) node = node->prev;
    while (node) {
        HistoryNode* next = node->next;
        freeNode(node);
        node = next;
    }
    current = nullptr;
    bytes = 0;
}

namespace {
size_t snapshotBytes(const SDL_Surface* s) {
    return s ? static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h) : 0;
}

void freeNode(HistoryNode* node) {
    SDL_FreeSurface(node->surface);
    delete node;
}
}  // namespace
