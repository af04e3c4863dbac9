// The dispatcher on a CPU that lacks an instruction set (any arm64, an older
// x86): asking for it runs the portable loops, with the same bits.
#include "ConvolutionBlurFilter.h"
#include "GrayscaleFilter.h"
#include "LiteralFilters.h"
#include "simd/CpuDispatch.h"
#include "TestImage.h"

#include <gtest/gtest.h>

namespace {

template <class F>
TestImage applied(const TestImage& image) {
    const TestSurface source = toSurface(image);
    F filter;
    const TestSurface out(filter.apply(source.get()));
    return out ? fromSurface(out.get()) : TestImage{};
}

TEST(CpuDispatchTest, AnUnsupportedInstructionSetFallsBackToThePortableLoops) {
    const TestImage image = randomImage(67, 5, 11);
    for (Isa isa : {Isa::Baseline, Isa::Avx2, Isa::Avx512}) {
        overrideIsa(isa);
        EXPECT_EQ(activeIsa(), isaSupported(isa) ? isa : Isa::Baseline) << isaName(isa);
        EXPECT_EQ(applied<GrayscaleFilter>(image), literalGrayscale(image)) << isaName(isa);
        EXPECT_EQ(applied<ConvolutionBlurFilter>(image), literalBlur(image)) << isaName(isa);
        clearIsaOverride();
    }
    EXPECT_TRUE(isaSupported(activeIsa()));
}

#if !KELVOR_HAVE_AVX2_CLONES
TEST(CpuDispatchTest, OutsideX86OnlyThePortableLoopsExist) {
    EXPECT_FALSE(isaSupported(Isa::Avx2));
    EXPECT_FALSE(isaSupported(Isa::Avx512));
    EXPECT_EQ(activeIsa(), Isa::Baseline);
}
#endif

}  // namespace
