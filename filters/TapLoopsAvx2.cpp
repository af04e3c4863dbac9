#include "TapLoopsAvx2.h"

#if KELVOR_HAVE_AVX2_CLONES

#include <immintrin.h>

#include <cstdint>

namespace {

struct WeightGroup {
    int first;
    int end;
    int16_t weight;
};

KELVOR_TARGET_AVX2 inline __m256i load(const int16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// 8 words. Around the cache where aligned: the output is not read again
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

// Sums Lanes vectors at once: lane v of a pass is channel v / (Lanes / 3),
// at offsets[v] from each tap's source; then finishes and stores them.
template <int Lanes>
KELVOR_TARGET_AVX2 inline void addGroups(const IntegerTaps& taps, const WeightGroup* groups, int groupCount,
                                         const size_t* offsets, int x, const IntegerFinish& finish,
                                         uint32_t* out) {
    __m256i sum[Lanes] = {};
    for (int k = 0; k < groupCount; ++k) {
        const WeightGroup& group = groups[k];
        const int16_t* at = taps.sources[group.first] + x;
        __m256i part[Lanes];
        for (int v = 0; v < Lanes; ++v) part[v] = load(at + offsets[v]);
        for (int t = group.first + 1; t < group.end; ++t) {
            at = taps.sources[t] + x;
            for (int v = 0; v < Lanes; ++v) part[v] = _mm256_add_epi16(part[v], load(at + offsets[v]));
        }
        if (k > 0 && group.weight == -1) {
            for (int v = 0; v < Lanes; ++v) sum[v] = _mm256_sub_epi16(sum[v], part[v]);
            continue;
        }
        if (group.weight != 1) {
            const __m256i weight = _mm256_set1_epi16(group.weight);
            for (int v = 0; v < Lanes; ++v) part[v] = _mm256_mullo_epi16(part[v], weight);
        }
        for (int v = 0; v < Lanes; ++v) sum[v] = k == 0 ? part[v] : _mm256_add_epi16(sum[v], part[v]);
    }
    const __m256i multiplier = _mm256_set1_epi16(finish.multiplier);
    const __m256i offset = _mm256_set1_epi16(finish.offset);
    for (int v = 0; v < Lanes; ++v) {
        if (finish.scaled) sum[v] = _mm256_mulhi_epi16(sum[v], multiplier);
        sum[v] = _mm256_add_epi16(sum[v], offset);
    }
    constexpr int perChannel = Lanes / 3;
    for (int v = 0; v < perChannel; ++v) {
        storePixels(sum[v], sum[perChannel + v], sum[2 * perChannel + v], out + v * kIntegerTapsStep);
    }
}

}  // namespace

KELVOR_TARGET_AVX2 void integerTapsAvx2(const IntegerTaps& taps, const IntegerFinish& finish, int pixels,
                                        uint32_t* out) {
    WeightGroup groups[kIntegerTapsMax];
    int groupCount = 0;
    for (int t = 0; t < taps.count; ++t) {
        if (groupCount > 0 && groups[groupCount - 1].weight == taps.weights[t]) {
            groups[groupCount - 1].end = t + 1;
        } else {
            groups[groupCount++] = WeightGroup{t, t + 1, taps.weights[t]};
        }
    }
    // Two vectors of each channel per pass halve the loop overhead per pixel.
    constexpr size_t step = kIntegerTapsStep;
    const size_t stride = taps.stride;
    const size_t two[6] = {0, step, stride, stride + step, 2 * stride, 2 * stride + step};
    const size_t one[3] = {0, stride, 2 * stride};
    int x = 0;
    for (; x + 2 * kIntegerTapsStep <= pixels; x += 2 * kIntegerTapsStep) {
        addGroups<6>(taps, groups, groupCount, two, x, finish, out + x);
    }
    if (x < pixels) addGroups<3>(taps, groups, groupCount, one, x, finish, out + x);
}

KELVOR_TARGET_AVX2 void tapLoopsFinished() { _mm_sfence(); }

#endif

