#include "simd/TapLoopsAvx512.h"

#include "convolution/Taps.h"

// GCC 12's AVX-512 header passes an undefined vector to the masked builtins
// behind every unmasked intrinsic, and then warns about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstddef>
#include <cstdint>

namespace {

template <bool Shared>
KELVOR_TARGET_AVX512 int doubleRow(const uint32_t* in, int n, double weight, double* r, double* g, double* b);
template <int N, bool Shared, bool Scaled, bool Halves>
KELVOR_TARGET_AVX512 void doubleTaps(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out);
bool halvesPay(const DoubleTaps& taps);

}  // namespace

KELVOR_TARGET_AVX512 int doubleRowAvx512(const uint32_t* in, int n, bool shared, double weight, double* r,
                                          double* g, double* b) {
    return shared ? doubleRow<true>(in, n, weight, r, g, b) : doubleRow<false>(in, n, weight, r, g, b);
}

KELVOR_TARGET_AVX512 void doubleTapsAvx512(const DoubleTaps& taps, const DoubleFinish& finish, int pixels,
                                         uint32_t* out) {
    // Shared when the samples already hold their products, scaled when the
    // finish multiplies and adds.
    const bool shared = taps.weights == nullptr;
    const bool scaled = finish.scaled;
    const bool halves = halvesPay(taps);
    withTapCount(taps.count, [&](auto count) {
        constexpr int n = decltype(count)::value;
        if (shared && scaled) {
            halves ? doubleTaps<n, true, true, true>(taps, finish, pixels, out)
                   : doubleTaps<n, true, true, false>(taps, finish, pixels, out);
        } else if (shared) {
            halves ? doubleTaps<n, true, false, true>(taps, finish, pixels, out)
                   : doubleTaps<n, true, false, false>(taps, finish, pixels, out);
        } else if (scaled) {
            halves ? doubleTaps<n, false, true, true>(taps, finish, pixels, out)
                   : doubleTaps<n, false, true, false>(taps, finish, pixels, out);
        } else {
            halves ? doubleTaps<n, false, false, true>(taps, finish, pixels, out)
                   : doubleTaps<n, false, false, false>(taps, finish, pixels, out);
        }
    });
}

namespace {

static_assert(kTapLoopStep == 16, "one pass is two vectors of each channel");

// Eight samples, in one load or as two 256-bit halves. A 512-bit load that
// starts 32 bytes into a cache line spans two lines; each half then lies
// within one.
template <bool Halves>
KELVOR_TARGET_AVX512 inline __m512d samples(const double* at) {
    if constexpr (Halves) {
        return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(at)), _mm256_loadu_pd(at + 4), 1);
    } else {
        return _mm512_loadu_pd(at);
    }
}

// Eight samples times their tap's weight, or as they are when they already
// hold the product.
template <bool Shared, bool Halves>
KELVOR_TARGET_AVX512 inline __m512d product(const double* at, __m512d weight) {
    const __m512d sample = samples<Halves>(at);
    if constexpr (Shared) {
        (void)weight;
        return sample;
    } else {
        return _mm512_mul_pd(sample, weight);
    }
}

template <bool Scaled>
KELVOR_TARGET_AVX512 inline __m256i truncated(__m512d sum, __m512d factor, __m512d bias) {
    if constexpr (Scaled) {
        sum = _mm512_mul_pd(sum, factor);
        sum = _mm512_add_pd(sum, bias);
    }
    return _mm512_cvttpd_epi32(sum);
}

// 16 words, a full line as a streaming store where aligned, as the AVX2
// loops do, since the output is not read again here.
KELVOR_TARGET_AVX512 inline void store(__m512i words, uint32_t* out) {
    if ((reinterpret_cast<uintptr_t>(out) & 63) == 0) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out), words);
    } else {
        _mm512_storeu_si512(out, words);
    }
}

// The channel at `shift` of 16 words as doubles, times the weight when shared.
template <bool Shared>
KELVOR_TARGET_AVX512 inline void putChannel(__m512i words, int shift, double weight, double* plane) {
    const __m512i channel = _mm512_and_si512(_mm512_srli_epi32(words, shift), _mm512_set1_epi32(0xFF));
    __m512d low = _mm512_cvtepi32_pd(_mm512_castsi512_si256(channel));
    __m512d high = _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(channel, 1));
    if constexpr (Shared) {
        low = _mm512_mul_pd(low, _mm512_set1_pd(weight));
        high = _mm512_mul_pd(high, _mm512_set1_pd(weight));
    }
    _mm512_storeu_pd(plane, low);
    _mm512_storeu_pd(plane + 8, high);
}

template <bool Shared>
KELVOR_TARGET_AVX512 int doubleRow(const uint32_t* in, int n, double weight, double* r, double* g, double* b) {
    const int done = n / kTapLoopStep * kTapLoopStep;
    for (int x = 0; x < done; x += kTapLoopStep) {
        const __m512i words = _mm512_loadu_si512(in + x);
        putChannel<Shared>(words, 16, weight, r + x);
        putChannel<Shared>(words, 8, weight, g + x);
        putChannel<Shared>(words, 0, weight, b + x);
    }
    return done;
}

template <int N, bool Shared, bool Scaled, bool Halves>
KELVOR_TARGET_AVX512 void doubleTaps(const DoubleTaps& taps, const DoubleFinish& finish, int pixels, uint32_t* out) {
    const double* sources[N];
    __m512d weight[N];
    for (int t = 0; t < N; ++t) {
        sources[t] = taps.sources[t];
        weight[t] = _mm512_set1_pd(Shared ? 0.0 : taps.weights[t]);  // unused when shared
    }
    const __m512d factor = _mm512_set1_pd(finish.factor);
    const __m512d bias = _mm512_set1_pd(finish.bias);
    const __m512i low = _mm512_setzero_si512();
    const __m512i high = _mm512_set1_epi32(255);
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const size_t stride = taps.stride;
    const size_t end = static_cast<size_t>(pixels);
    for (size_t x = 0; x < end; x += kTapLoopStep) {
        __m512i channel[3];
        for (int c = 0; c < 3; ++c) {
            __m256i half[2];
            for (int h = 0; h < 2; ++h) {
                const size_t at = x + static_cast<size_t>(c) * stride + static_cast<size_t>(h) * 8;
                __m512d sum = product<Shared, Halves>(sources[0] + at, weight[0]);
                for (int t = 1; t < N; ++t) {
                    sum = _mm512_add_pd(sum, product<Shared, Halves>(sources[t] + at, weight[t]));
                }
                half[h] = truncated<Scaled>(sum, factor, bias);
            }
            const __m512i both = _mm512_inserti64x4(_mm512_castsi256_si512(half[0]), half[1], 1);
            channel[c] = _mm512_min_epi32(_mm512_max_epi32(both, low), high);
        }
        // r << 16 | g << 8 | b, then the opaque alpha.
        const __m512i rgb = _mm512_ternarylogic_epi32(_mm512_slli_epi32(channel[0], 16),
                                                      _mm512_slli_epi32(channel[1], 8), channel[2], 0xFE);
        store(_mm512_or_si512(rgb, alpha), out + x);
    }
}

// A pass moves every tap by whole cache lines, and the planes are whole lines
// apart, so where in its line each tap starts holds for the whole call. The
// halves pay when more taps start mid-line than at a line's start: the
// others split a line either way, one load or two.
bool halvesPay(const DoubleTaps& taps) {
    int midLine = 0;
    int lineStart = 0;
    for (int t = 0; t < taps.count; ++t) {
        const uintptr_t offset = reinterpret_cast<uintptr_t>(taps.sources[t]) % 64;
        midLine += offset == 32;
        lineStart += offset == 0;
    }
    return midLine > lineStart;
}

}  // namespace
