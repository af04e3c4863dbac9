/*
 * Predicts which image a sequence of keys leads to and how many snapshots the history holds at its
 * peak, without running the program. Each key is replayed on a chain of filter indices, the list
 * of steps still held and a cursor into that list. The image is rebuilt on demand by running the
 * reference filters from the start to the cursor's step, and the peak count gives the memory
 * bound. Random sessions feed their keys to the model as they draw them, so it ends in the state
 * the whole list leads to.
 */
#include "HistoryModel.h"

#include "MemoryBudget.h"
#include "SystemMemory.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {
constexpr size_t kTransientImages = 5;
constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kFixedOverhead = 64 * kMiB;
}  // namespace

// snapshotBytes divides the budget, so it must not be 0. A budget smaller than one snapshot still
// counts as one.
HistoryModel::HistoryModel(size_t snapshotBytes, size_t budget)
    : snapshotBytes_(snapshotBytes), maxSnapshots_(std::max<size_t>(1, budget / snapshotBytes)) {}

void HistoryModel::press(const std::string& key) {
    if (fullscreen_) {
        fullscreen_ = false;
        // A modifier is pressed first, as a key of its own: that press
        // leaves fullscreen and the key itself then acts.
        if (key.find('+') == std::string::npos) return;
    }
    const auto filter =
        std::find_if(kFilterKeys.begin(), kFilterKeys.end(), [&](const FilterKey& f) { return key == f.key; });
    if (filter != kFilterKeys.end()) {
        // The redo steps go only once the result has been made.
        peakSnapshots_ = std::max(peakSnapshots_, kept_.size());
        // kept_[cursor_] is a step number, which differs from cursor_ once steps were dropped.
        // With h v m and two undos the cursor is on step 1, so the chain is cut to start, h and
        // the new filter becomes step 2.
        chain_.resize(kept_[cursor_] + 1);
        kept_.resize(cursor_ + 1);
        chain_.push_back(static_cast<int>(filter - kFilterKeys.begin()));
        kept_.push_back(chain_.size() - 1);
        peakSnapshots_ = std::max(peakSnapshots_, kept_.size());
        // Never fewer than the start and the current step.
        while (kept_.size() > maxSnapshots_ && kept_.size() > 2) kept_.erase(kept_.begin() + 1);
        // Dropping steps shifts the entries of kept_, so the cursor is set last. chain_ keeps the
        // filters of dropped steps, since current() still has to run them.
        cursor_ = kept_.size() - 1;
    } else if (key == "ctrl+z") {
        if (cursor_ > 0) --cursor_;
    } else if (key == "ctrl+y") {
        if (cursor_ + 1 < kept_.size()) ++cursor_;
    } else if (key == "f") {
        fullscreen_ = true;
    } else if (key == "Escape") {
        throw std::logic_error("Escape outside fullscreen ends the program");
    }
}

size_t HistoryModel::residentMemoryBound() const {
    return (peakSnapshots_ + kTransientImages) * snapshotBytes_ + kFixedOverhead;
}

TestImage HistoryModel::current(const TestImage& start) const {
    TestImage image = start;
    for (size_t i = 1; i <= kept_[cursor_]; ++i) image = kFilterKeys[static_cast<size_t>(chain_[i])].reference(image);
    return image;
}

size_t largestHistoryBudget(size_t imageBytes) { return historyBudget(readMemoryLimits(), MemoryUse{}, imageBytes); }

std::optional<size_t> availableMemory() {
    std::ifstream info("/proc/meminfo");
    for (std::string line; std::getline(info, line);) {
        // The label is 13 characters long. stoull skips the blanks after it and stops at the unit,
        // kB, which here means 1024 bytes.
        if (line.compare(0, 13, "MemAvailable:") == 0) return static_cast<size_t>(std::stoull(line.substr(13))) * 1024;
    }
    return std::nullopt;
}

std::vector<std::string> randomKeys(HistoryModel& model, const KeyMix& mix, int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        unsigned roll = rng() % 100;
        std::string key = "Control_L";
        // Tries the shares in turn and lowers roll by each one that misses. With 55 for filters
        // and 25 for undo, a roll of 70 misses the first, becomes 15 and takes the undo. The
        // shares must not add up to more than 100, or the last ones are cut short.
        auto take = [&roll](unsigned share) {
            if (roll < share) return true;
            roll -= share;
            return false;
        };
        if (take(mix.filter)) {
            key = kFilterKeys[rng() % kFilterKeys.size()].key;
        } else if (take(mix.undo)) {
            key = "ctrl+z";
        } else if (take(mix.redo)) {
            key = "ctrl+y";
        } else if (take(mix.plainZOrY)) {
            key = rng() % 2 ? "z" : "y";
        } else if (take(mix.fullscreen)) {
            key = "f";
        } else if (take(mix.save)) {
            key = "s";
        }
        model.press(key);
        keys.push_back(key);
    }
    return keys;
}

::testing::AssertionResult withinResidentMemoryBound(const std::optional<size_t>& peak, const HistoryModel& model) {
    if (!peak) return ::testing::AssertionFailure() << "no peak resident memory read";
    const size_t bound = model.residentMemoryBound();
    ::testing::Test::RecordProperty("peakResidentMiB", std::to_string(*peak / kMiB));
    ::testing::Test::RecordProperty("boundMiB", std::to_string(bound / kMiB));
    if (*peak <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "peak resident " << *peak / kMiB << " MiB, over the bound of "
                                         << bound / kMiB << " MiB for at most " << model.peakSnapshots()
                                         << " snapshots";
}
