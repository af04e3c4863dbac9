/*
 * Answers which instruction set to run by asking the CPU on each call, unless a process-wide
 * override names one.
 */
#include "simd/CpuDispatch.h"

namespace {
bool overridden = false;
Isa forced = Isa::Baseline;
}

bool isaSupported(Isa isa) {
    switch (isa) {
    case Isa::Baseline: return true;
#if KELVOR_HAVE_AVX2_CLONES
    // Both checks include the operating system's support for the wider registers.
    case Isa::Avx2: return __builtin_cpu_supports("avx2");
    // Clones for this set are compiled with both features enabled, so both must be present.
    case Isa::Avx512: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
#else
    case Isa::Avx2:
    case Isa::Avx512: return false;
#endif
    }
    return false;
}

Isa activeIsa() {
    // Forcing Avx512 on a CPU with only AVX2 gives Baseline, not Avx2.
    if (overridden) return isaSupported(forced) ? forced : Isa::Baseline;
    if (isaSupported(Isa::Avx512)) return Isa::Avx512;
    return isaSupported(Isa::Avx2) ? Isa::Avx2 : Isa::Baseline;
}

void overrideIsa(Isa isa) {
    overridden = true;
    forced = isa;
}

// `forced` keeps its old value, unread until the next override.
void clearIsaOverride() { overridden = false; }

const char* isaName(Isa isa) {
    switch (isa) {
    case Isa::Baseline: return "baseline";
    case Isa::Avx2: return "avx2";
    case Isa::Avx512: return "avx512";
    }
    return "baseline";
}
