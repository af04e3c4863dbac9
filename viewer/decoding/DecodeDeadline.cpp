#include "decoding/DecodeDeadline.h"

#include <algorithm>

namespace {
// A wake later than this after the asked time means the viewer was not running.
constexpr std::chrono::milliseconds kLateWake{250};
}  // namespace

void DecodeDeadline::advance(Clock::time_point now, Clock::duration asked, Seen seen) {
    const Clock::duration since = now - last_;
    last_ = now;
    if (seen != Seen::Nothing) {
        stopped_ = seen == Seen::Stopped;
        return;
    }
    if (stopped_) return;
    left_ -= std::min(since, asked + Clock::duration(kLateWake));
}
