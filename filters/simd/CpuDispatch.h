#pragma once

// KELVOR_ALWAYS_INLINE, for the loop bodies the clones share.
#include "simd/CompilerHints.h"

// Hot loops are compiled twice: for the portable baseline and for AVX2; the
// convolution's double rows and double-sum tap loop once more for AVX-512,
// which otherwise runs the AVX2 code. All run the same arithmetic (no FMA: contraction is off),
// so they give the same bits; the dispatcher only picks the wider one when the
// CPU has it.
enum class Isa { Baseline, Avx2, Avx512 };

bool isaSupported(Isa isa);
// The instruction set the filters use: the best supported, unless overridden.
Isa activeIsa();
// Tests and the benchmark force one path; an unsupported one falls back to Baseline.
void overrideIsa(Isa isa);
void clearIsaOverride();
// "baseline", "avx2" or "avx512".
const char* isaName(Isa isa);

// The clones need GCC or Clang on x86; everywhere else only the baseline
// exists. The build decides (filters/CMakeLists.txt), as it also picks the
// files of the vector loops.
#ifndef KELVOR_HAVE_AVX2_CLONES
#error "KELVOR_HAVE_AVX2_CLONES comes from the kelvor_filters target"
#endif
#if KELVOR_HAVE_AVX2_CLONES
#define KELVOR_TARGET_AVX2 __attribute__((target("avx2")))
#define KELVOR_TARGET_AVX512 __attribute__((target("avx2,avx512f")))
#else
#define KELVOR_TARGET_AVX2
#endif

// What one entry point runs on each instruction set. Every entry point that
// has clones picks from such a table, once per call, with the instruction set
// of that call; without clones every entry is the baseline's.
template <class T>
struct ByIsa {
    T baseline;
    T avx2;
    T avx512;

    constexpr const T& operator[](Isa isa) const {
        return isa == Isa::Avx512 ? avx512 : isa == Isa::Avx2 ? avx2 : baseline;
    }
};
