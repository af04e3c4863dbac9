#include "ConvolutionRowDriver.h"
#include "ConvolutionVariants.h"

// The row driver for the baseline instruction set, which has no vector loops.
template <class Sample, bool SharedWeight, bool Running, Finish F>
void convolveRowsPortable(const ConvolutionRowsJob<Sample>& job) {
    convolveRows<Sample, SharedWeight, Running, F>(job);
}

#define KELVOR_ROWS_PORTABLE(Sample, SharedWeight, Running, F) \
    template void convolveRowsPortable<Sample, SharedWeight, Running, F>(const ConvolutionRowsJob<Sample>&);
KELVOR_CONVOLUTION_VARIANTS(KELVOR_ROWS_PORTABLE)
