/*
 * Turns a kernel's non-zero weights into tap lists cut into groups of at most kMaxGroup. The
 * direct list is collected first and the running list, if wanted, goes behind it in the same two
 * arrays. Both lists point into memory the object owns, which a later collect replaces.
 */
#include "convolution/Taps.h"

#include <cstddef>
#include <new>

namespace {

// Taps in the order ky, kx, with their ring row and padded column, grouped.
template <class Sample, class Weight>
int collectTaps(int rowFirst, int rowEnd, int columnFirst, int columnEnd, TapOrigin origin, Weight weight,
                Tap<Sample>* taps, int* groupEnd, int* groups) {
    int count = 0;
    *groups = 0;
    for (int ky = rowFirst; ky < rowEnd; ++ky) {
        for (int kx = columnFirst; kx < columnEnd; ++kx) {
            const double w = weight(ky, kx);
            if (w == 0.0) continue;
            taps[count++] = Tap<Sample>{ky - origin.top, kx - origin.left, static_cast<Sample>(w)};
            // count already includes this tap. With ten taps the tenth gives 10 - 0 > 9 and opens
            // a second group, so the ends are 9 and 10.
            if (*groups > 0 && count - (*groups > 1 ? groupEnd[*groups - 2] : 0) <= kMaxGroup) {
                groupEnd[*groups - 1] = count;
            } else {
                groupEnd[(*groups)++] = count;
            }
        }
    }
    return count;
}

}  // namespace

template <class Sample>
bool KernelTaps<Sample>::collect(const ConvolutionKernel& kernel, int nonZero, bool runningSum, int runningShift) {
    const int kw = kernel.width;
    const int kh = kernel.height;
    // The difference kernel adds a row above and a column either side: at most 4 x 5 = 20 taps for
    // a 3 x 3. Groups never outnumber taps, so one capacity serves both arrays.
    const size_t runningTaps = runningSum ? static_cast<size_t>(kh + 1) * static_cast<size_t>(kw + 2) : 0;
    const size_t capacity = static_cast<size_t>(nonZero) + runningTaps;
    taps_.reset(new (std::nothrow) Tap<Sample>[capacity]);
    groupEnds_.reset(new (std::nothrow) int[capacity]);
    if (!taps_ || !groupEnds_) return false;

    const TapOrigin origin = tapOrigin(runningSum);
    direct = TapList<Sample>{taps_.get(), groupEnds_.get(), 0};
    const int directCount =
        collectTaps(0, kh, 0, kw, origin, [&](int ky, int kx) { return kernelWeight(kernel, ky, kx); }, taps_.get(),
                    groupEnds_.get(), &direct.groups);
    // Group ends here count from the running list's own first tap, not from the start of the
    // array.
    running = TapList<Sample>{taps_.get() + directCount, groupEnds_.get() + direct.groups, 0};
    shift = runningShift;
    if (runningSum) {
        collectTaps(-1, kh, -1, kw + 1, origin,
                    [&](int ky, int kx) { return runningDifference(kernel, runningShift, ky, kx); },
                    taps_.get() + directCount, groupEnds_.get() + direct.groups, &running.groups);
    }
    return true;
}

template class KernelTaps<int16_t>;
template class KernelTaps<int32_t>;
template class KernelTaps<double>;
