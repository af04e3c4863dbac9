#pragma once

#include "IsaScope.h"
#include "simd/CpuDispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>

// How a test fixes the instruction set: its suite is parameterized by the
// instruction set, alone or as the last element of a tuple, and derives from
// IsaTestOf. Each test then runs on that set; one the CPU lacks is skipped.
template <class Param>
class IsaTestOf : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        if (!isaSupported(isa())) GTEST_SKIP() << isaName(isa()) << " not available on this CPU";
        scope_.emplace(isa());
    }
    void TearDown() override { scope_.reset(); }

    Isa isa() const { return isaOf(this->GetParam()); }

private:
    static Isa isaOf(Isa isa) { return isa; }
    template <class T>
    static Isa isaOf(const std::tuple<T, Isa>& param) {
        return std::get<1>(param);
    }

    std::optional<IsaScope> scope_;
};

using IsaTest = IsaTestOf<Isa>;

inline std::string isaTestName(const ::testing::TestParamInfo<Isa>& info) { return isaName(info.param); }

// Every instruction set the dispatcher picks from.
#define KELVOR_EVERY_ISA ::testing::Values(Isa::Baseline, Isa::Avx2, Isa::Avx512)

// The convolutions have a baseline, an AVX2 and an AVX-512 build.
#define KELVOR_INSTANTIATE_FOR_EACH_ISA(Suite) INSTANTIATE_TEST_SUITE_P(Isa, Suite, KELVOR_EVERY_ISA, isaTestName)

// The point and geometric filters have a baseline and an AVX2 build (AVX-512 runs the latter).
#define KELVOR_POINT_FILTER_ISAS ::testing::Values(Isa::Baseline, Isa::Avx2)
