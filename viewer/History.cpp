#include "History.h"

#include "Constants.h"

#include <algorithm>
#include <new>

namespace {
size_t snapshotBytes(const SDL_Surface* s);
void freeNode(HistoryNode* node);
}  // namespace

size_t History::defaultBudget() {
    const int ramMiB = SDL_GetSystemRAM();
    return std::max(kLeastHistoryBudget, static_cast<size_t>(std::max(ramMiB, 0)) / 4 * kMiB);
}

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

// The loaded image stays, so that undo always gets back to it: the steps
// dropped are the oldest after it, never the current one.
void History::dropOldestOverBudget() {
    HistoryNode* first = current;
    while (first->prev) first = first->prev;
    while (bytes > budget && first->next && first->next != current) {
        HistoryNode* dropped = first->next;
        first->next = dropped->next;
        dropped->next->prev = first;
        bytes -= snapshotBytes(dropped->surface);
        freeNode(dropped);
    }
}

const HistoryNode* History::stepBack() {
    if (!current || !current->prev) return nullptr;
    current = current->prev;
    return current;
}

const HistoryNode* History::stepForward() {
    if (!current || !current->next) return nullptr;
    current = current->next;
    return current;
}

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
