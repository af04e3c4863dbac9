#pragma once

#include "convolution/Taps.h"
#include "simd/TapLoopsAvx2.h"

#include <type_traits>

// The double tap loops are compiled once per tap count (withTapCount), kind
// of product and finish; this picks the compiled variant for a call.
#if KELVOR_HAVE_AVX2_CLONES

// run(count, shared, scaled), each a std::integral_constant: shared when the
// samples already hold their products, scaled when the finish multiplies and adds.
template <class Run>
inline void withDoubleTapLoop(const DoubleTaps& taps, const DoubleFinish& finish, Run&& run) {
    auto withKinds = [&](auto shared, auto scaled) {
        withTapCount(taps.count, [&](auto count) { run(count, shared, scaled); });
    };
    const bool shared = taps.weights == nullptr;
    if (shared && finish.scaled) {
        withKinds(std::true_type{}, std::true_type{});
    } else if (shared) {
        withKinds(std::true_type{}, std::false_type{});
    } else if (finish.scaled) {
        withKinds(std::false_type{}, std::true_type{});
    } else {
        withKinds(std::false_type{}, std::false_type{});
    }
}

#endif
