#pragma once

#include "CpuDispatch.h"

#include <gtest/gtest.h>

#include <string>

// Runs a test once per instruction set; an ISA this CPU lacks is skipped.
class IsaTest : public ::testing::TestWithParam<Isa> {
protected:
    void SetUp() override {
        if (!isaSupported(GetParam())) GTEST_SKIP() << "instruction set not available on this CPU";
        overrideIsa(GetParam());
    }
    void TearDown() override { clearIsaOverride(); }
};

inline std::string isaTestName(const ::testing::TestParamInfo<Isa>& info) { return isaName(info.param); }

#define KELVOR_INSTANTIATE_FOR_EACH_ISA(Suite) \
    INSTANTIATE_TEST_SUITE_P(Isa, Suite, ::testing::Values(Isa::Baseline, Isa::Avx2, Isa::Avx512), isaTestName)
