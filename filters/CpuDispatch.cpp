/*
 * Chooses between baseline and AVX2 by asking the CPU at run time, unless an override is set.
 */
#include "CpuDispatch.h"

namespace {
bool overridden = false;
Isa forced = Isa::Baseline;
}

bool isaSupported(Isa isa) {
    if (isa == Isa::Baseline) return true;
#if KELVOR_HAVE_AVX2_CLONES
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

Isa activeIsa() {
    // Forcing AVX2 where the build or CPU lacks it yields Baseline.
    if (overridden) return isaSupported(forced) ? forced : Isa::Baseline;
    return isaSupported(Isa::Avx2) ? Isa::Avx2 : Isa::Baseline;
}

void overrideIsa(Isa isa) {
    overridden = true;
    forced = isa;
}

void clearIsaOverride() { overridden = false; }
