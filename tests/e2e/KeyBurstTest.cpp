// A long burst of mixed keys on a large image, checked against a model of the
// history: the program must survive it (this test also runs against the
// sanitizer build, through KELVOR_E2E_BINARY) and end on the right image.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <random>

namespace {
struct FilterKey {
    const char* key;
    TestImage (*reference)(const TestImage&);
};

constexpr FilterKey kFilterKeys[] = {
    {"b", literalBlur},     {"shift+b", literalBlur},     {"ctrl+b", literalMotionBlur},
    {"e", literalEdge},     {"ctrl+e", literalEmboss},    {"g", literalGrayscale},
    {"h", literalFlipHorizontal}, {"l", literalRotateLeft}, {"m", literalMean},
    {"n", literalNegative}, {"p", literalSharpen},        {"r", literalRotateRight},
    {"v", literalFlipVertical},
};
constexpr int kFilterCount = sizeof kFilterKeys / sizeof kFilterKeys[0];

// The history as the keys should leave it. Kept short enough (60 images of
// 2.7 MiB) that no memory budget of the program drops old steps.
class HistoryModel {
public:
    static constexpr size_t kMaxNodes = 60;

    explicit HistoryModel(uint32_t seed) : rng_(seed) {}

    // Picks the next key and records what it does.
    std::string nextKey() {
        const unsigned roll = rng_() % 100;
        std::string key;
        int filter = -1;
        if (roll < 55 && cursor_ + 1 < kMaxNodes) {
            filter = static_cast<int>(rng_() % kFilterCount);
            key = kFilterKeys[filter].key;
        } else if (roll < 75) {
            key = "ctrl+z";
        } else if (roll < 86) {
            key = "ctrl+y";
        } else if (roll < 90) {
            key = rng_() % 2 ? "z" : "y";
        } else if (roll < 95) {
            key = "f";
        } else if (roll < 97) {
            key = "s";
        } else {
            key = "Control_L";
        }
        apply(key, filter);
        return key;
    }

    bool fullscreen() const { return fullscreen_; }

    // The current image: the references applied along the path to the cursor.
    TestImage current(const TestImage& start) const {
        TestImage image = start;
        for (size_t i = 1; i <= cursor_; ++i) image = kFilterKeys[chain_[i]].reference(image);
        return image;
    }

private:
    void apply(const std::string& key, int filter) {
        if (fullscreen_) {
            fullscreen_ = false;
            // A modifier is pressed first, as a key of its own: that press
            // leaves fullscreen and the key itself then acts.
            if (key.find('+') == std::string::npos) return;
        }
        if (filter >= 0) {
            chain_.resize(cursor_ + 1);
            chain_.push_back(filter);
            ++cursor_;
        } else if (key == "ctrl+z") {
            if (cursor_ > 0) --cursor_;
        } else if (key == "ctrl+y") {
            if (cursor_ + 1 < chain_.size()) ++cursor_;
        } else if (key == "f") {
            fullscreen_ = true;
        }
    }

    std::mt19937 rng_;
    // chain_[i] is the filter that made node i from node i - 1; node 0 is the start.
    std::vector<int> chain_{-1};
    size_t cursor_ = 0;
    bool fullscreen_ = false;
};
}  // namespace

TEST_F(KelvorTest, LongBurstOfMixedKeysEndsOnTheModelledImage) {
    constexpr int kKeys = 300;
    const TestImage in = writeInput(opaqueRandomImage(1000, 700, 71));
    HistoryModel model(72);
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) keys.push_back(model.nextKey());
    if (model.fullscreen()) keys.push_back("Escape");
    keys.push_back("s");
    keys.push_back("Escape");

    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    press(keys, 5);
    const ExitStatus status = waitForExit(std::chrono::minutes(4));
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(model.current(in))));
}
