#pragma once

#include "convolution/Plan.h"
#include "convolution/Taps.h"
#include "simd/CompilerHints.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The portable tap loops and the finish of a sum. Each group of taps is one
// loop over the pixels of a block, which the compiler vectorises across
// neighbouring pixels while every pixel still adds its taps in kernel order.
// They are inlined into each instruction-set clone of the row driver
// (convolution/RowDriver.h), so every clone compiles them for its own instruction set.

// What finishChannel needs of the kernel and the plan.
struct ChannelFinish {
    double factor;
    double bias;
    int32_t multiplier;  // for Finish::Scaled
    int32_t offset;      // for Finish::Offset and Finish::Scaled
};

// The N taps of a group, held where the compiler keeps them in registers:
// term(i, at) is tap i's product at element `at` of its samples.
template <class Sample, bool SharedWeight, int N>
struct GroupTaps {
    const Sample* s[N];
    Sample weight[N];

    KELVOR_ALWAYS_INLINE GroupTaps(const Sample* const* src, const Sample* k) {
        for (int i = 0; i < N; ++i) {
            s[i] = src[i];
            weight[i] = k[i];
        }
    }

    KELVOR_ALWAYS_INLINE Sample operator()(int i, size_t at) const {
        if constexpr (SharedWeight) {
            return s[i][at];
        } else {
            return static_cast<Sample>(s[i][at] * weight[i]);
        }
    }
};

// acc[x] += src[0][x] * k[0], then src[1][x] * k[1], ... for N taps in order.
// The first group starts from its first product rather than from +0.0 plus
// it: the two differ only when that product is -0.0, and then the sums differ
// at most in the sign of a zero result, which no factor or bias can turn into
// a different channel value.
template <class Sample, bool SharedWeight, bool First, int N>
KELVOR_ALWAYS_INLINE void addTaps(Sample* __restrict acc, const Sample* const* src, const Sample* k, int n) {
    const GroupTaps<Sample, SharedWeight, N> term(src, k);
    for (int x = 0; x < n; ++x) {
        const size_t at = static_cast<size_t>(x);
        Sample a = First ? term(0, at) : static_cast<Sample>(acc[x] + term(0, at));
        for (int i = 1; i < N; ++i) a = static_cast<Sample>(a + term(i, at));
        acc[x] = a;
    }
}

template <class Sample, bool SharedWeight, bool First>
KELVOR_ALWAYS_INLINE void addGroup(Sample* acc, const Sample* const* src, const Sample* k, int count, int n) {
    withTapCount(count, [&](auto taps) KELVOR_ALWAYS_INLINE_LAMBDA {
        addTaps<Sample, SharedWeight, First, decltype(taps)::value>(acc, src, k, n);
    });
}

template <Finish F, class Sample>
KELVOR_ALWAYS_INLINE uint32_t finishChannel(Sample sum, ChannelFinish finish) {
    if constexpr (F == Finish::Offset) {
        // int16 sums stay int16: the plan has checked that sum + offset fits.
        using Wide = std::conditional_t<std::is_same_v<Sample, int16_t>, int16_t, int32_t>;
        return clampChannel(static_cast<Wide>(static_cast<Wide>(sum) + static_cast<Wide>(finish.offset)));
    } else if constexpr (F == Finish::Scaled) {
        const int16_t high = static_cast<int16_t>((static_cast<int32_t>(sum) * finish.multiplier) >> 16);
        return clampChannel(static_cast<int16_t>(high + finish.offset));
    } else if constexpr (F == Finish::Bounded) {
        double v = static_cast<double>(sum) * finish.factor;
        v = v + finish.bias;
        return clampChannel(static_cast<int32_t>(v));
    } else {
        return convolutionChannel(static_cast<double>(sum), finish.factor, finish.bias);
    }
}

// When every tap fits in one group, the three channels' sums stay in
// registers: each pixel adds all its taps in kernel order and is finished and
// written in the same pass, with no sums stored in between. Tap i of channel c
// reads src[i][x + c * stride]: one pointer per tap serves all three channels.
template <class Sample, bool SharedWeight, Finish F, int N>
KELVOR_ALWAYS_INLINE void fusedTaps(uint32_t* __restrict out, const Sample* const* src, size_t stride,
                                    const Sample* k, int n, ChannelFinish finish) {
    const GroupTaps<Sample, SharedWeight, N> term(src, k);
    const size_t g = stride, b = 2 * stride;
    for (int x = 0; x < n; ++x) {
        const size_t ats[3] = {static_cast<size_t>(x), static_cast<size_t>(x) + g, static_cast<size_t>(x) + b};
        uint16_t ch[3];
        for (int c = 0; c < 3; ++c) {
            const size_t at = ats[c];
            Sample a = term(0, at);
            for (int i = 1; i < N; ++i) a = static_cast<Sample>(a + term(i, at));
            ch[c] = static_cast<uint16_t>(finishChannel<F>(a, finish));
        }
        // Two 16-bit halves, then one word: narrow lanes for as long as possible.
        const uint16_t low = static_cast<uint16_t>(ch[1] << 8 | ch[2]);
        const uint16_t high = static_cast<uint16_t>(ch[0] | 0xFF00u);
        out[x] = static_cast<uint32_t>(high) << 16 | low;
    }
}

template <class Sample, bool SharedWeight, Finish F>
KELVOR_ALWAYS_INLINE void fusedGroup(uint32_t* out, const Sample* const* src, size_t stride, const Sample* k,
                                     int count, int n, ChannelFinish finish) {
    withTapCount(count, [&](auto taps) KELVOR_ALWAYS_INLINE_LAMBDA {
        fusedTaps<Sample, SharedWeight, F, decltype(taps)::value>(out, src, stride, k, n, finish);
    });
}
