#include "simd/TapLoopsAvx2.h"

#include "convolution/Taps.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace {

template <int N, bool Units>
KELVOR_TARGET_AVX2 void int16Taps(const Int16Taps& taps, const Int16Finish& finish, int pixels, uint32_t* out);
template <int N, bool Shared, bool Scaled>
KELVOR_TARGET_AVX2 void doubleTaps(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out);

}  // namespace

KELVOR_TARGET_AVX2 int int16RowAvx2(const uint32_t* in, int n, int16_t* r, int16_t* g, int16_t* b) {
    // Byte shuffles do the shifts, masks and packs at once: within each lane
    // of four words, blue goes to words 0-3 and green to 4-7; red to 0-3 of
    // the first eight words and to 4-7 of the next eight; -1 gives a zero.
    const __m256i blueGreen = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1,
                                               0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m256i redLow = _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i redHigh = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1, 10, -1, 14, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1, 10, -1, 14, -1);
    const int whole = n / kTapLoopStep * kTapLoopStep;
    for (int x = 0; x < whole; x += kTapLoopStep) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x + 8));
        const __m256i bgFirst = _mm256_shuffle_epi8(first, blueGreen);    // b0-3 g0-3 | b4-7 g4-7
        const __m256i bgSecond = _mm256_shuffle_epi8(second, blueGreen);  // b8-11 g8-11 | b12-15 g12-15
        const __m256i low = _mm256_permute2x128_si256(bgFirst, bgSecond, 0x20);   // b0-3 g0-3 | b8-11 g8-11
        const __m256i high = _mm256_permute2x128_si256(bgFirst, bgSecond, 0x31);  // b4-7 g4-7 | b12-15 g12-15
        const __m256i red = _mm256_blend_epi32(_mm256_shuffle_epi8(first, redLow),
                                               _mm256_shuffle_epi8(second, redHigh), 0xCC);  // r0-3 8-11 | 4-7 12-15
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + x), _mm256_unpacklo_epi64(low, high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + x), _mm256_unpackhi_epi64(low, high));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + x), _mm256_permute4x64_epi64(red, 0xD8));
    }
    return whole;
}

KELVOR_TARGET_AVX2 void doubleTapsAvx2(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out) {
    // Shared when the samples already hold their products, scaled when the
    // finish multiplies and adds.
    const bool shared = taps.weights == nullptr;
    const bool scaled = finish.scaled;
    withTapCount(taps.count, [&](auto count) {
        constexpr int n = decltype(count)::value;
        if (shared) {
            scaled ? doubleTaps<n, true, true>(taps, finish, pixels, out)
                   : doubleTaps<n, true, false>(taps, finish, pixels, out);
        } else {
            scaled ? doubleTaps<n, false, true>(taps, finish, pixels, out)
                   : doubleTaps<n, false, false>(taps, finish, pixels, out);
        }
    });
}

KELVOR_TARGET_AVX2 void int16TapsAvx2(const Int16Taps& taps, const Int16Finish& finish, int pixels,
                                        uint32_t* out) {
    bool units = true;
    for (int t = 0; t < taps.count; ++t) units = units && taps.weights[t] == 1;
    withTapCount(taps.count, [&](auto count) {
        if (units) {
            int16Taps<decltype(count)::value, true>(taps, finish, pixels, out);
        } else {
            int16Taps<decltype(count)::value, false>(taps, finish, pixels, out);
        }
    });
}

namespace {

KELVOR_TARGET_AVX2 inline __m256i load(const int16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// 8 words, as streaming stores where aligned: the output is not read again
// here, and a normal store would first read every line of it in.
KELVOR_TARGET_AVX2 inline void store(__m256i words, uint32_t* out) {
    if ((reinterpret_cast<uintptr_t>(out) & 31) == 0) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out), words);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), words);
    }
}

// b, g, r hold 16 channel values each (any int16); the result is 16 words,
// each channel saturated to 0..255.
KELVOR_TARGET_AVX2 inline void storePixels(__m256i r, __m256i g, __m256i b, uint32_t* out) {
    // Within each 128-bit lane: b0-7 r0-7 and g0-7 then eight 0xFF.
    const __m256i br = _mm256_packus_epi16(b, r);
    const __m256i ga = _mm256_packus_epi16(g, _mm256_set1_epi16(0xFF));
    const __m256i bg = _mm256_unpacklo_epi8(br, ga);  // b0 g0 b1 g1 ...
    const __m256i ra = _mm256_unpackhi_epi8(br, ga);  // r0 FF r1 FF ...
    const __m256i first = _mm256_unpacklo_epi16(bg, ra);   // pixels 0-3 | 8-11
    const __m256i second = _mm256_unpackhi_epi16(bg, ra);  // pixels 4-7 | 12-15
    store(_mm256_permute2x128_si256(first, second, 0x20), out);
    store(_mm256_permute2x128_si256(first, second, 0x31), out + 8);
}

// A tap's sample times its weight; with unit weights, which every tap of a
// box kernel has, the sample itself.
template <bool Units>
KELVOR_TARGET_AVX2 inline __m256i product(const int16_t* at, __m256i weight) {
    if constexpr (Units) {
        (void)weight;
        return load(at);
    } else {
        return _mm256_mullo_epi16(load(at), weight);
    }
}

// Sums Lanes vectors at once: lane v of a pass is channel v / (Lanes / 3),
// at offsets[v] from each tap's source; then finishes and stores them. N is
// known here, so every tap's pointer and weight stay in registers and the
// loop has no branch but its own.
template <int N, bool Units, int Lanes>
KELVOR_TARGET_AVX2 inline void sumTaps(const int16_t* const* sources, const __m256i* weight, const size_t* offsets,
                                       size_t x, int16_t* keep, bool scaled, __m256i multiplier, __m256i offset,
                                       uint32_t* out) {
    __m256i sum[Lanes];
    for (int v = 0; v < Lanes; ++v) {
        const size_t at = x + offsets[v];
        __m256i s = product<Units>(sources[0] + at, weight[0]);
        for (int t = 1; t < N; ++t) s = _mm256_add_epi16(s, product<Units>(sources[t] + at, weight[t]));
        sum[v] = s;
        if (keep) _mm256_storeu_si256(reinterpret_cast<__m256i*>(keep + at), s);
    }
    for (int v = 0; v < Lanes; ++v) {
        if (scaled) sum[v] = _mm256_mulhi_epi16(sum[v], multiplier);
        sum[v] = _mm256_add_epi16(sum[v], offset);
    }
    constexpr int perChannel = Lanes / 3;
    for (int v = 0; v < perChannel; ++v) {
        storePixels(sum[v], sum[perChannel + v], sum[2 * perChannel + v], out + v * kTapLoopStep);
    }
}

// Nine unit taps are a 3 x 3 box when each row's three are on consecutive
// columns: sources 3r, 3r + 1 and 3r + 2 read row r at columns x, x + 1, x + 2.
inline bool isBox(const int16_t* const* sources) {
    for (int r = 0; r < 3; ++r) {
        if (sources[3 * r + 1] != sources[3 * r] + 1 || sources[3 * r + 2] != sources[3 * r] + 2) return false;
    }
    return true;
}

// A channel's three rows added at one column offset.
KELVOR_TARGET_AVX2 inline __m256i columnSums(const int16_t* const* rows, size_t at) {
    return _mm256_add_epi16(_mm256_add_epi16(load(rows[0] + at), load(rows[1] + at)), load(rows[2] + at));
}

// The box's sums with a third of the loads: each column's rows are added
// once, and the columns one and two to the right are those sums shifted by
// one and two lanes, taken from the next vector, which the following pass
// reuses. Integer sums are exact in any order, so these are the tap loop's
// bits. Every pass but the last, which would read past the block, is done
// here; returns the pixels done.
KELVOR_TARGET_AVX2 size_t boxTaps(const int16_t* const* sources, size_t stride, bool scaled, __m256i multiplier,
                                  __m256i offset, size_t pixels, uint32_t* out) {
    constexpr size_t step = kTapLoopStep;
    const int16_t* const rows[3] = {sources[0], sources[3], sources[6]};
    if (pixels < 2 * step) return 0;
    __m256i left[3];
    for (int c = 0; c < 3; ++c) left[c] = columnSums(rows, static_cast<size_t>(c) * stride);
    size_t x = 0;
    for (; x + 2 * step <= pixels; x += step) {
        __m256i sum[3];
        for (int c = 0; c < 3; ++c) {
            const __m256i next = columnSums(rows, x + step + static_cast<size_t>(c) * stride);
            // Within each 128-bit lane, alignr takes its lanes from this one beside the next one.
            const __m256i beside = _mm256_permute2x128_si256(left[c], next, 0x21);
            __m256i s = _mm256_add_epi16(left[c], _mm256_alignr_epi8(beside, left[c], 2));
            s = _mm256_add_epi16(s, _mm256_alignr_epi8(beside, left[c], 4));
            left[c] = next;
            if (scaled) s = _mm256_mulhi_epi16(s, multiplier);
            sum[c] = _mm256_add_epi16(s, offset);
        }
        storePixels(sum[0], sum[1], sum[2], out + x);
    }
    return x;
}

// The taps are read in kernel order, one load folded into each multiply:
// the loop is bound by its loads more than by its multiplies, and every
// reordering or prefetch tried was slower (docs/performance.md).
template <int N, bool Units>
KELVOR_TARGET_AVX2 void int16Taps(const Int16Taps& taps, const Int16Finish& finish, int pixels, uint32_t* out) {
    const int16_t* sources[N];
    __m256i weight[N];
    for (int t = 0; t < N; ++t) {
        sources[t] = taps.sources[t];
        weight[t] = _mm256_set1_epi16(taps.weights[t]);
    }
    // Locals, not the records' fields: the output stores could alias those,
    // which would reload them on every pass.
    int16_t* const keep = taps.keep;
    const bool scaled = finish.scaled;
    const __m256i multiplier = _mm256_set1_epi16(finish.multiplier);
    const __m256i offset = _mm256_set1_epi16(finish.offset);
    // Two vectors of each channel per pass halve the loop overhead per pixel.
    constexpr size_t step = kTapLoopStep;
    const size_t stride = taps.stride;
    const size_t two[6] = {0, step, stride, stride + step, 2 * stride, 2 * stride + step};
    const size_t one[3] = {0, stride, 2 * stride};
    const size_t end = static_cast<size_t>(pixels);
    size_t x = 0;
    if constexpr (N == 9 && Units) {
        if (!keep && isBox(sources)) x = boxTaps(sources, stride, scaled, multiplier, offset, end, out);
    }
    for (; x + 2 * step <= end; x += 2 * step) {
        sumTaps<N, Units, 6>(sources, weight, two, x, keep, scaled, multiplier, offset, out + x);
    }
    if (x < end) sumTaps<N, Units, 3>(sources, weight, one, x, keep, scaled, multiplier, offset, out + x);
}

// Four samples times their tap's weight, or as they are when they already
// hold the product.
template <bool Shared>
KELVOR_TARGET_AVX2 inline __m256d product(const double* at, __m256d weight) {
    const __m256d sample = _mm256_loadu_pd(at);
    if constexpr (Shared) {
        (void)weight;
        return sample;
    } else {
        return _mm256_mul_pd(sample, weight);
    }
}

// Four pixels' sums of one channel, truncated to int32.
template <bool Scaled>
KELVOR_TARGET_AVX2 inline __m128i truncated(__m256d sum, __m256d factor, __m256d bias) {
    if constexpr (Scaled) {
        sum = _mm256_mul_pd(sum, factor);
        sum = _mm256_add_pd(sum, bias);
    }
    return _mm256_cvttpd_epi32(sum);
}

template <int N, bool Shared, bool Scaled>
KELVOR_TARGET_AVX2 void doubleTaps(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out) {
    const double* sources[N];
    __m256d weight[N];
    for (int t = 0; t < N; ++t) {
        sources[t] = taps.sources[t];
        weight[t] = _mm256_set1_pd(Shared ? 0.0 : taps.weights[t]);  // unused when shared
    }
    const __m256d factor = _mm256_set1_pd(finish.factor);
    const __m256d bias = _mm256_set1_pd(finish.bias);
    const size_t stride = taps.stride;
    const size_t end = static_cast<size_t>(pixels);
    for (size_t x = 0; x < end; x += kTapLoopStep) {
        __m256i channel[3];
        for (int c = 0; c < 3; ++c) {
            __m128i quarter[4];
            for (int q = 0; q < 4; ++q) {
                const size_t at = x + static_cast<size_t>(c) * stride + static_cast<size_t>(q) * 4;
                __m256d sum = product<Shared>(sources[0] + at, weight[0]);
                for (int t = 1; t < N; ++t) sum = _mm256_add_pd(sum, product<Shared>(sources[t] + at, weight[t]));
                quarter[q] = truncated<Scaled>(sum, factor, bias);
            }
            // Pixels 0-3 and 8-11 beside 4-7 and 12-15: the in-lane pack puts them in order.
            const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(quarter[0]), quarter[2], 1);
            const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(quarter[1]), quarter[3], 1);
            channel[c] = _mm256_packs_epi32(low, high);
        }
        storePixels(channel[0], channel[1], channel[2], out + x);
    }
}

}  // namespace
