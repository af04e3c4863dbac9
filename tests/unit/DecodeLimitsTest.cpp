// The processor time a file may take to decode grows with its size, from a
// few seconds for a small (hostile) file to a cap for the largest.
#include "Constants.h"
#include "decoding/DecodeLimits.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
constexpr uint64_t kMB = 1000 * 1000;

struct CpuCase {
    const char* label;
    DecodeLimits limits;
    uint64_t fileBytes;
    int seconds;
};
void PrintTo(const CpuCase& c, std::ostream* out) { *out << c.label; }

class CpuSecondsTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuSecondsTest, GrowWithTheFileUpToTheCap) {
    const CpuCase& c = GetParam();
    EXPECT_EQ(cpuSecondsFor(c.limits, c.fileBytes), c.seconds);
    const DecodeLimits file = limitsForFile(c.limits, c.fileBytes);
    EXPECT_EQ(file.cpuSeconds, c.seconds);
    EXPECT_EQ(file.memoryBytes, c.limits.memoryBytes);
    // Fixed for this file: the same whatever size is asked of it again.
    EXPECT_EQ(cpuSecondsFor(file, uint64_t{1} << 40), c.seconds);
}

constexpr DecodeLimits kGrowing{64 * kMiB, 5, 10 * kMiB, 8};
constexpr DecodeLimits kFixed{64 * kMiB, 2};

INSTANTIATE_TEST_SUITE_P(
    Decoding, CpuSecondsTest,
    ::testing::Values(CpuCase{"EmptyFile", kGrowing, 0, 5}, CpuCase{"JustUnderOneStep", kGrowing, 10 * kMiB - 1, 5},
                      CpuCase{"OneStep", kGrowing, 10 * kMiB, 6}, CpuCase{"TwoStepsAndABit", kGrowing, 25 * kMiB, 7},
                      CpuCase{"AtTheCap", kGrowing, 30 * kMiB, 8}, CpuCase{"PastTheCap", kGrowing, uint64_t{1} << 40, 8},
                      CpuCase{"LargestFile", kGrowing, UINT64_MAX, 8}, CpuCase{"FixedSmall", kFixed, 0, 2},
                      CpuCase{"FixedLarge", kFixed, uint64_t{1} << 40, 2},
                      CpuCase{"CapBelowTheBase", DecodeLimits{kMiB, 4, kMiB, 2}, 100 * kMiB, 4},
                      // The program's own: a small hostile file gets the base,
                      // a 16384 x 16384 JPEG of quality 95 (314 MB) more, the
                      // largest files the cap.
                      CpuCase{"ImageOfOneMB", kImageDecodeLimits, kMB, 10},
                      CpuCase{"Jpeg16384SquareOf314MB", kImageDecodeLimits, 314 * kMB, 24},
                      CpuCase{"ImageOf1GiB", kImageDecodeLimits, 1024 * kMiB, 60},
                      CpuCase{"IconOf1GiB", kIconDecodeLimits, 1024 * kMiB, 2}),
    [](const auto& info) { return std::string(info.param.label); });
}  // namespace
