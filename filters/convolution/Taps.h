#pragma once

#include "convolution/Plan.h"
#include "simd/CompilerHints.h"

#include <memory>
#include <type_traits>

// The kernel's non-zero weights as taps: where each reads in the ring of
// converted rows (convolution/PlaneRing.h), in kernel order, and grouped so that the tap
// loops add one group per pass.

constexpr int kMaxGroup = 9;  // taps added per pass: a whole 3 x 3 kernel

template <int N>
using TapCount = std::integral_constant<int, N>;

// run(TapCount<count>{}) for a count of 1 to kMaxGroup: the portable and the
// vector tap loops are compiled once per tap count, so that every tap's
// pointer and weight stays in a register.
template <class Run>
KELVOR_ALWAYS_INLINE void withTapCount(int count, Run&& run) {
    static_assert(kMaxGroup == 9, "one case per tap count");
    switch (count) {
    case 1: run(TapCount<1>{}); break;
    case 2: run(TapCount<2>{}); break;
    case 3: run(TapCount<3>{}); break;
    case 4: run(TapCount<4>{}); break;
    case 5: run(TapCount<5>{}); break;
    case 6: run(TapCount<6>{}); break;
    case 7: run(TapCount<7>{}); break;
    case 8: run(TapCount<8>{}); break;
    default: run(TapCount<9>{}); break;
    }
}

template <class T>
struct Tap {
    int row;     // of the ring, 0 for the kernel's first row
    int column;  // offset into the padded planes
    T weight;
};

template <class T>
struct TapList {
    const Tap<T>* taps;
    const int* groupEnd;  // group g is taps [groupEnd[g - 1], groupEnd[g]), at most kMaxGroup
    int groups;
};

// Where the ring's row 0 and padded column 0 lie against the kernel's: a
// running sum also reads the row above the kernel and a column either side.
struct TapOrigin {
    int top;
    int left;
};

inline TapOrigin tapOrigin(bool running) { return running ? TapOrigin{-1, -1} : TapOrigin{0, 0}; }

// The taps of a kernel. `direct` is the kernel; `running`, for a running sum
// (ConvolutionPlan::runningSum), the difference kernel that the rows after
// the first add to the row above, shifted by `shift` columns.
template <class Sample>
class KernelTaps {
public:
    // Collects the taps of `kernel`, which has `nonZero` non-zero weights,
    // with weights as Sample; false when their memory cannot be had.
    bool collect(const ConvolutionKernel& kernel, int nonZero, bool runningSum, int runningShift);

    TapList<Sample> direct{};
    TapList<Sample> running{};
    int shift = 0;

private:
    std::unique_ptr<Tap<Sample>[]> taps_;
    std::unique_ptr<int[]> groupEnds_;
};

extern template class KernelTaps<int16_t>;
extern template class KernelTaps<int32_t>;
extern template class KernelTaps<double>;
