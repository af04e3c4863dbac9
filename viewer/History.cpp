#include "History.h"

#include "Viewer.h"

#include <algorithm>
#include <new>

namespace {
constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kLeastBudget = 256 * kMiB;

size_t snapshotBytes(const SDL_Surface* s) {
    return s ? static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h) : 0;
}

void freeNode(HistoryNode* node) {
    SDL_FreeSurface(node->surface);
    delete node;
}
}  // namespace

size_t History::defaultBudget() {
    const int ramMiB = SDL_GetSystemRAM();
    return std::max(kLeastBudget, static_cast<size_t>(std::max(ramMiB, 0)) / 4 * kMiB);
}

void History::push(SDL_Surface* surface) {
    if (surface == loose) loose = nullptr;
    auto* node = new (std::nothrow) HistoryNode{current, nullptr, surface};
    if (!node) {
        // Not recorded, but still owned: it goes when a later image replaces it.
        loose = surface;
        return;
    }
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
}

void History::dropOldestOverBudget() {
    HistoryNode* oldest = current;
    while (oldest->prev) oldest = oldest->prev;
    while (bytes > budget && oldest != current) {
        HistoryNode* next = oldest->next;
        next->prev = nullptr;
        bytes -= snapshotBytes(oldest->surface);
        freeNode(oldest);
        oldest = next;
    }
}

void History::undo(Viewer& viewer) { moveTo(viewer, current ? current->prev : nullptr); }

void History::redo(Viewer& viewer) { moveTo(viewer, current ? current->next : nullptr); }

void History::moveTo(Viewer& viewer, HistoryNode* node) {
    if (!node) return;
    // The cursor stays on the node even when it cannot be shown.
    current = node;
    if (node->surface && viewer.setImage(node->surface) == 0) loose = viewer.image;
}

void History::dropLoose(SDL_Surface* surface) {
    if (!surface || surface != loose) return;
    SDL_FreeSurface(loose);
    loose = nullptr;
}

void History::release() {
    SDL_FreeSurface(loose);
    loose = nullptr;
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
