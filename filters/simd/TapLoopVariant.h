#pragma once

#include "simd/TapLoopsAvx2.h"

#include <type_traits>

// A tap loop is compiled once per tap count, and the double ones once per
// kind of product and finish, so that every tap's pointer and weight stays in
// a register; these pick the compiled variant for a call.
#if KELVOR_HAVE_AVX2_CLONES

template <int N>
using TapCount = std::integral_constant<int, N>;

// run(TapCount<count>{}) for a count of 1 to kTapLoopMax.
template <class Run>
inline void withTapCount(int count, Run&& run) {
    static_assert(kTapLoopMax == 9, "one case per tap count");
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

// run(count, shared, scaled), each a std::integral_constant: shared when the
// samples already hold their products, scaled when the finish multiplies and adds.
template <class Run>
inline void withRealTapLoop(const RealTaps& taps, const RealFinish& finish, Run&& run) {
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
