#include "FilterTable.h"

#include "ConvolutionBlurFilter.h"
#include "ConvolutionEdgeFilter.h"
#include "ConvolutionEmbossFilter.h"
#include "ConvolutionMeanFilter.h"
#include "ConvolutionMotionBlurFilter.h"
#include "ConvolutionSharpenFilter.h"
#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "GrayscaleFilter.h"
#include "LiteralFilters.h"
#include "NegativeFilter.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"

const std::vector<FilterBenchRow>& filterTable() {
    static const std::vector<FilterBenchRow> rows = {
        filterRow<GrayscaleFilter>("GrayscaleFilter"),
        filterRow<NegativeFilter>("NegativeFilter"),
        filterRow<FlipHorizontalFilter>("FlipHorizontalFilter"),
        filterRow<FlipVerticalFilter>("FlipVerticalFilter"),
        filterRow<RotateLeftFilter>("RotateLeftFilter"),
        filterRow<RotateRightFilter>("RotateRightFilter"),
        filterRow<ConvolutionBlurFilter>("ConvolutionBlurFilter", literalBlur),
        filterRow<ConvolutionMotionBlurFilter>("ConvolutionMotionBlurFilter", literalMotionBlur),
        filterRow<ConvolutionEdgeFilter>("ConvolutionEdgeFilter", literalEdge),
        filterRow<ConvolutionEmbossFilter>("ConvolutionEmbossFilter", literalEmboss),
        filterRow<ConvolutionMeanFilter>("ConvolutionMeanFilter", literalMean),
        filterRow<ConvolutionSharpenFilter>("ConvolutionSharpenFilter", literalSharpen),
    };
    return rows;
}
