// Sessions of mixed keys on the largest images, with the default renderer and
// measured from outside: the peak resident memory of the program and of its
// decoder stays within the bound the README states, and no command fails
// (no box appears) while the history has steps it can drop, also under an
// address-space limit.
#include "HistoryModel.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "MemoryBudget.h"
#include "SystemMemory.h"

#include <algorithm>
#include <fstream>

using namespace std::chrono_literals;

namespace {
constexpr uint64_t kMiB = uint64_t{1} << 20;
// The program's own resident size with the OpenGL driver loaded (about 100
// MiB measured), and the growth the budget reserves for.
constexpr uint64_t kOwnSize = 128 * kMiB + kResidentReserve;
// Left to the rest of the system, and to this test, while the program runs.
constexpr uint64_t kHeadroom = 1024 * kMiB;

struct BoundCase {
    const char* label;
    int side;
    // RLIMIT_AS of the program (through prlimit), or 0 for none.
    uint64_t addressSpace;
    uint32_t seed;
};
inline void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.label; }

// The bound the README states: the least of a quarter of the machine's
// memory, the control group's limit and the address-space limit, or, for an
// image too large for that, the two images the history always keeps and a
// command's working copies, with the program's own size on top.
uint64_t statedBound(const MemoryLimits& limits, uint64_t imageBytes) {
    const uint64_t share = std::min({limits.physical / kPhysicalShare, limits.controlGroup, limits.addressSpace,
                                     limits.dataSegment});
    return std::max(share, (2 + kWorkingCopies) * imageBytes + kOwnSize);
}

std::optional<uint64_t> availableMemory() {
    std::ifstream info("/proc/meminfo");
    for (std::string line; std::getline(info, line);) {
        if (line.compare(0, 13, "MemAvailable:") == 0) return std::stoull(line.substr(13)) * 1024;
    }
    return std::nullopt;
}
}  // namespace

class MemoryBoundTest : public KelvorTest, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(MemoryBoundTest, ASessionOfMixedKeysStaysWithinTheStatedBoundWithoutABox) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "gigabyte images under the sanitizers take too long, and their peak memory means nothing there";
#endif
    const BoundCase& c = GetParam();
    const uint64_t imageBytes = uint64_t{4} * static_cast<uint64_t>(c.side) * static_cast<uint64_t>(c.side);
    MemoryLimits limits = readMemoryLimits();
    if (c.addressSpace > 0) limits.addressSpace = std::min(limits.addressSpace, c.addressSpace);
    const uint64_t bound = statedBound(limits, imageBytes);
    const std::optional<uint64_t> available = availableMemory();
    if (available && *available < bound + kHeadroom) {
        GTEST_SKIP() << "needs " << (bound + kHeadroom) / kMiB << " MiB, " << *available / kMiB << " MiB available";
    }
    // The image itself plays no part: a tile repeated keeps the file small.
    {
        const TestImage tile = opaqueRandomImage(64, 64, c.seed);
        TestImage image = blankImage(c.side, c.side);
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) image.at(x, y) = tile.at(x % 64, y % 64);
        }
        writePng(image, file("input.png"));
    }
    // 30 keys: filters, undo and redo, and bare Ctrl presses; the budget the
    // model is given does not matter, only the keys it draws.
    HistoryModel model(static_cast<size_t>(imageBytes), static_cast<size_t>(imageBytes));
    std::vector<std::string> keys = randomKeys(model, KeyMix{55, 25, 15, 0, 0, 0}, 29, c.seed);
    keys.push_back("s");

    RunOptions options;
    if (c.addressSpace > 0) options.runUnder = {"prlimit", "--as=" + std::to_string(c.addressSpace)};
    start({"input.png"}, options);
    ASSERT_TRUE(openMainWindow(90s));
    press(keys, 5);
    ASSERT_TRUE(waitForFile(kPngOutput, 8min)) << "no save: a box is up, or the program ended";
    EXPECT_EQ(x().topLevelWindows().size(), 1u) << "a message box appeared";
    press("Escape");
    const ExitStatus status = waitForExit(1min);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe() << "\n" << programStderr();

    const std::optional<size_t> peak = program().peakResidentAtExit();
    ASSERT_TRUE(peak) << "no peak read";
    RecordProperty("peakResidentMiB", std::to_string(*peak / kMiB));
    RecordProperty("boundMiB", std::to_string(bound / kMiB));
    EXPECT_LE(*peak, bound) << "peak " << *peak / kMiB << " MiB, bound " << bound / kMiB << " MiB";
    EXPECT_EQ(programStderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Huge, MemoryBoundTest,
                         ::testing::Values(BoundCase{"Side16384", 16384, 0, 111},
                                           BoundCase{"Side8192UnderFiveGiBOfAddressSpace", 8192, 5ull << 30, 112}),
                         [](const auto& info) { return std::string(info.param.label); });
