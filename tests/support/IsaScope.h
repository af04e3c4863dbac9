#pragma once

#include "simd/CpuDispatch.h"

// Forces the filters onto one instruction set for the scope; one the CPU
// lacks falls back to the baseline, as overrideIsa does.
class IsaScope {
public:
    explicit IsaScope(Isa isa) { overrideIsa(isa); }
    ~IsaScope() { clearIsaOverride(); }
    IsaScope(const IsaScope&) = delete;
    IsaScope& operator=(const IsaScope&) = delete;
};
