/*
 * Checks the arithmetic that decides how much memory the image history may take, and the text
 * handling around it. Each test runs fixed inputs through one function and compares exact results;
 * nothing is read from the machine, so the outcome does not depend on where it runs. The tests
 * share the units and the no-limit value below, but no state.
 */
#include "MemoryBudget.h"

#include <gtest/gtest.h>

namespace {
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
// Marks a limit that is not set; it is also the expected answer for unreadable text and for a sum
// too large to hold.
constexpr uint64_t kNone = kNoMemoryLimit;

struct BudgetCase {
    const char* label;
    MemoryLimits limits;
    MemoryUse used;
    uint64_t imageBytes;
    uint64_t budget;
};

// The program's own size: 200 MiB resident, 1 GiB mapped, 500 MiB private.
constexpr MemoryUse kOwn{200 * kMiB, 1 * kGiB, 500 * kMiB};
constexpr uint64_t kImage = 100 * kMiB;

// Room under each limit is the limit less the program's size and that limit's
// reserve; the budget is the least room less the working copies, at least two images.
TEST(MemoryBudget, IsTheLeastRoomUnderAnyLimitLessTheWorkingCopies) {
    // The limits stand in the order physical memory, control group, RLIMIT_AS, RLIMIT_DATA. In the
    // tiny case 100 MiB lies below the 1 GiB already mapped, so the subtraction must stop at zero
    // and the floor of two images, 200 MiB, remains. In the last case twice the image size is
    // 2^64, which would wrap to 0.
    const BudgetCase cases[] = {
        {"a quarter of physical memory", {16 * kGiB, kNone, kNone, kNone}, kOwn, kImage,
         4 * kGiB - 200 * kMiB - kResidentReserve - kWorkingCopies * kImage},
        {"a control group below that", {16 * kGiB, 2 * kGiB, kNone, kNone}, kOwn, kImage,
         2 * kGiB - 200 * kMiB - kResidentReserve - kWorkingCopies * kImage},
        {"a control group above it", {16 * kGiB, 8 * kGiB, kNone, kNone}, kOwn, kImage,
         4 * kGiB - 200 * kMiB - kResidentReserve - kWorkingCopies * kImage},
        {"RLIMIT_AS lower", {16 * kGiB, kNone, 5 * kGiB, kNone}, kOwn, kImage,
         5 * kGiB - 1 * kGiB - kAddressSpaceReserve - kWorkingCopies * kImage},
        {"RLIMIT_DATA lower", {16 * kGiB, kNone, kNone, 2 * kGiB}, kOwn, kImage,
         2 * kGiB - 500 * kMiB - kDataReserve - kWorkingCopies * kImage},
        {"no limit at all", {kNone, kNone, kNone, kNone}, kOwn, kImage, SIZE_MAX},
        {"only RLIMIT_AS", {kNone, kNone, 3 * kGiB, kNone}, kOwn, kImage,
         3 * kGiB - 1 * kGiB - kAddressSpaceReserve - kWorkingCopies * kImage},
        {"a tiny limit keeps the loaded and the current image", {16 * kGiB, kNone, 100 * kMiB, kNone}, kOwn,
         kImage, 2 * kImage},
        {"an image too large for the share", {24 * kGiB, kNone, kNone, kNone}, kOwn, 1 * kGiB, 2 * kGiB},
        {"sizes past any machine saturate", {16 * kGiB, kNone, kNone, kNone}, kOwn, UINT64_MAX / 2 + 1,
         static_cast<uint64_t>(SIZE_MAX)},
    };
    for (const BudgetCase& c : cases) {
        EXPECT_EQ(historyBudget(c.limits, c.used, c.imageBytes), c.budget) << c.label;
    }
}

// Two threads a processor with a stack each, the save's strips for one of
// them, and the three arenas beside the main heap.
TEST(MemoryBudget, CountsTheLaterThreadsStacksStripsAndArenas) {
    struct ThreadsCase {
        unsigned processors;
        uint64_t stack;
        uint64_t bytes;
    };
    // For 15 processors: 30 stacks of 8 MiB make 240, strips of 6 MiB each make 90, and three
    // arenas of 64 MiB make 192. The last row would overflow and must saturate.
    const ThreadsCase cases[] = {
        {1, 8 * kMiB, 16 * kMiB + 6 * kMiB + 192 * kMiB},
        {15, 8 * kMiB, 240 * kMiB + 90 * kMiB + 192 * kMiB},
        {4, 2 * kMiB, 16 * kMiB + 24 * kMiB + 192 * kMiB},
        {UINT32_MAX, kNone, kNone},
    };
    for (const ThreadsCase& c : cases) {
        EXPECT_EQ(laterThreadsAddressSpace(c.processors, c.stack), c.bytes) << c.processors << " processors";
    }
}

// A trailing newline is optional, and "0" is a real limit, not a missing one. Anything not wholly
// a number that fits 64 bits counts as no limit.
TEST(MemoryBudget, ReadsLimitsAsTheKernelWritesThem) {
    const struct {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"max\n", kNone},
        {"1073741824\n", kGiB},
        {"0", 0},
        {"9223372036854771712\n", 9223372036854771712ull},
        {"", kNone},
        {"12k", kNone},
        {"-1", kNone},
        {"99999999999999999999999", kNone},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMemoryLimit(c.text), c.value) << '"' << c.text << '"';
}

// The phrase may be SDL's own or part of a longer OpenGL message. A size refusal must not match,
// and null is accepted.
TEST(MemoryBudget, KnowsSdlsTextsForAFailedAllocation) {
    EXPECT_TRUE(isOutOfMemoryText("Out of memory"));
    EXPECT_TRUE(isOutOfMemoryText("glTexImage2D(): GL_OUT_OF_MEMORY"));
    EXPECT_FALSE(isOutOfMemoryText("Texture dimensions are limited to 16384x16384"));
    EXPECT_FALSE(isOutOfMemoryText(""));
    EXPECT_FALSE(isOutOfMemoryText(nullptr));
}
}  // namespace
