#pragma once

#include <chrono>

// The decoder's time on the clock, which counts only while it could run: not
// while it was stopped (SIGSTOP, or the shell's Ctrl+Z on the whole job), nor
// while the viewer itself was (a wait that ended far later than asked). Pure:
// the caller looks at the clock and at the child's state changes.
class DecodeDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // What the child did since the last look, as waitid reports it: a stop or
    // a continue, the last of them when there were several.
    enum class Seen { Nothing, Stopped, Continued };

    DecodeDeadline(Clock::time_point now, Clock::duration allowed) : last_(now), left_(allowed) {}

    // One look after a wait of at most `asked`. The time since the last look
    // counts, but no more than was asked and a little for a late wake, and
    // nothing when the child was stopped or its state changed meanwhile (it
    // changed at an unknown moment: at most one wait is given away).
    void advance(Clock::time_point now, Clock::duration asked, Seen seen);

    // How long to wait before the next look: `slice`, or less when less is left.
    Clock::duration nextWait(Clock::duration slice) const {
        return passed() ? Clock::duration::zero() : left_ < slice ? left_ : slice;
    }
    bool passed() const { return left_ <= Clock::duration::zero(); }

private:
    Clock::time_point last_;
    Clock::duration left_;
    bool stopped_ = false;
};
