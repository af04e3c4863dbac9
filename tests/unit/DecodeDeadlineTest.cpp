// The decoder's time on the clock counts only while it and the viewer run.
#include "decoding/DecodeDeadline.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using namespace std::chrono_literals;
using Clock = DecodeDeadline::Clock;
using Seen = DecodeDeadline::Seen;

// One look: how long after the last it came, how long the wait was asked to be, what the child did.
struct Look {
    Clock::duration after;
    Clock::duration asked;
    Seen seen;
};

struct DeadlineCase {
    const char* label;
    std::vector<Look> looks;
    // After these looks, with 10 s allowed.
    bool passed;
    Clock::duration nextWait;
};
void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.label; }

class DecodeDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(DecodeDeadlineTest, CountsOnlyTheTimeBothRun) {
    const DeadlineCase& c = GetParam();
    const Clock::time_point start{};
    DecodeDeadline deadline(start, 10s);
    Clock::time_point now = start;
    for (const Look& look : c.looks) {
        now += look.after;
        deadline.advance(now, look.asked, look.seen);
    }
    EXPECT_EQ(deadline.passed(), c.passed);
    EXPECT_EQ(deadline.nextWait(1s), c.nextWait);
}

const Look kSecond{1s, 1s, Seen::Nothing};

INSTANTIATE_TEST_SUITE_P(
    Decoding, DecodeDeadlineTest,
    ::testing::Values(
        DeadlineCase{"NothingYet", {}, false, 1s},
        DeadlineCase{"NineSeconds", std::vector<Look>(9, kSecond), false, 1s},
        DeadlineCase{"NineAndAHalf", {Look{9s, 9s, Seen::Nothing}, Look{500ms, 1s, Seen::Nothing}}, false, 500ms},
        DeadlineCase{"TenSeconds", std::vector<Look>(10, kSecond), true, 0s},
        // A busy machine wakes the viewer a little late: that counts.
        DeadlineCase{"LateWakes", std::vector<Look>(10, Look{1100ms, 1s, Seen::Nothing}), true, 0s},
        // The viewer was stopped (Ctrl+Z on the job, or SIGSTOP) with the child for 32 s.
        DeadlineCase{"JobStopped32s", {kSecond, Look{32s, 1s, Seen::Continued}, kSecond}, false, 1s},
        // The viewer alone was stopped: its wait ends 32 s late.
        DeadlineCase{"ViewerStopped32s", {kSecond, Look{32s, 1s, Seen::Nothing}, kSecond}, false, 1s},
        // The child alone was stopped, for 40 looks, then went on.
        DeadlineCase{"ChildStopped40s",
                     [] {
                         std::vector<Look> looks{kSecond, Look{1s, 1s, Seen::Stopped}};
                         looks.insert(looks.end(), 40, kSecond);
                         looks.push_back(Look{1s, 1s, Seen::Continued});
                         looks.push_back(kSecond);
                         return looks;
                     }(),
                     false, 1s},
        DeadlineCase{"StoppedThenRunsOut",
                     [] {
                         std::vector<Look> looks{Look{1s, 1s, Seen::Stopped}, Look{60s, 1s, Seen::Continued}};
                         looks.insert(looks.end(), 10, kSecond);
                         return looks;
                     }(),
                     true, 0s}),
    [](const auto& info) { return std::string(info.param.label); });
}  // namespace
