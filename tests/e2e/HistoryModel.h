#pragma once

#include "FilterKeys.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the viewer's history should hold after a sequence of keys: the chain
// of filters from the start image, the steps still kept under the memory
// budget, the cursor, and whether the window is in fullscreen.
class HistoryModel {
public:
    // Every snapshot has the same size, `snapshotBytes` (a turn swaps the
    // sides only); past `budget` the oldest undo steps after the start image
    // are dropped.
    HistoryModel(size_t snapshotBytes, size_t budget);

    // Records what one key (in xdotool's names, as KelvorTest::press sends
    // them) does. Escape outside fullscreen ends the program and is not modelled.
    void press(const std::string& key);

    bool fullscreen() const { return fullscreen_; }
    // The current image: the references applied along the path to the cursor.
    TestImage current(const TestImage& start) const;
    // The most snapshots the history held at any moment, the redo steps a new
    // filter result is about to cut off included.
    size_t peakSnapshots() const { return peakSnapshots_; }
    // The most memory the program may have resident through these keys when
    // it draws with SDL's software renderer, whose textures are plain surfaces.
    // Beyond its snapshots it holds at most five images at once: while a filter
    // runs on the copy an undo showed, that copy, the filter's result, the
    // converted result that becomes the current image, and the old and the new
    // texture. Then 64 MiB for the code and data of SDL, the X libraries and the
    // codecs and for the window's pixels (12 MiB measured with a tiny image).
    // The GL renderer is left out: its driver keeps copies and heap fragments of
    // its own, a few images more, and varying from run to run.
    size_t residentMemoryBound() const;

private:
    size_t snapshotBytes_;
    size_t maxSnapshots_;
    // chain_[i] is the filter that made step i from step i - 1; step 0 is the start.
    std::vector<int> chain_{-1};
    // The steps the history still holds, oldest first; always step 0 first.
    std::vector<size_t> kept_{0};
    // Index into kept_ of the current step.
    size_t cursor_ = 0;
    size_t peakSnapshots_ = 1;
    bool fullscreen_ = false;
};

// The largest budget the program's history can have here for images of
// `imageBytes` each: the program's own size, which it also counts, left out.
size_t largestHistoryBudget(size_t imageBytes);

// The memory the system could still give, from /proc/meminfo.
std::optional<size_t> availableMemory();

// How often, in percent, a random session presses each kind of key. What is
// left to 100 goes to bare Ctrl presses.
struct KeyMix {
    unsigned filter;
    unsigned undo;
    unsigned redo;
    // Z or Y without Ctrl, which do nothing.
    unsigned plainZOrY;
    unsigned fullscreen;
    unsigned save;
};

// `count` random keys drawn with `mix` from `seed`, each recorded in `model`.
std::vector<std::string> randomKeys(HistoryModel& model, const KeyMix& mix, int count, uint32_t seed);

// Assertion helper: a peak resident figure read from the program is within
// the model's bound. Both are recorded as test properties (in MiB).
::testing::AssertionResult withinResidentMemoryBound(const std::optional<size_t>& peak, const HistoryModel& model);
