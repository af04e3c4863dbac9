#include "ConvolutionRowDriver.h"
#include "ConvolutionVariants.h"
#include "TapLoopsAvx2.h"

#if KELVOR_HAVE_AVX2_CLONES

// The row driver compiled for AVX2, for AVX2 and AVX-512: the compiler's
// loops in 256-bit vectors, and the vector loops of the schedule.
template <class Sample, bool SharedWeight, bool Running, Finish F>
KELVOR_TARGET_AVX2 void convolveRowsAvx2(const ConvolutionRowsJob<Sample>& job) {
    convolveRows<Sample, SharedWeight, Running, F>(job);
    tapLoopsFinished();
}

#define KELVOR_ROWS_AVX2(Sample, SharedWeight, Running, F) \
    template void convolveRowsAvx2<Sample, SharedWeight, Running, F>(const ConvolutionRowsJob<Sample>&);
KELVOR_CONVOLUTION_VARIANTS(KELVOR_ROWS_AVX2)

#endif
