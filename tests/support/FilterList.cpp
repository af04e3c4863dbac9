/*
 * Builds one table that pairs each filter class with two ways to run it and with its literal
 * reference. The filterCase template turns a class into a row of plain function pointers, so code
 * using the table can loop over filters without naming their types. allFilters owns the rows,
 * filtersOf copies those of one family, and filterNamed hands back a reference into the table. A
 * new filter object is made for each run, so none is shared between runs.
 */
#include "FilterList.h"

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

#include <cstdio>
#include <cstdlib>

namespace {

// The filter with createSurface handing out the prepared surface.
template <class F>
class IntoPreparedOutput : public F {
public:
    // Just the reference is kept, so the PreparedOutput must outlive the filter; applyInto meets
    // this because its filter lives for one call.
    explicit IntoPreparedOutput(PreparedOutput& output) : output_(output) {}
    SDL_Surface* createSurface(int width, int height) override {
        // The count and size are recorded even when the surface is null, so the request can be
        // checked on the failing path too.
        ++output_.calls;
        output_.width = width;
        output_.height = height;
        return output_.surface;
    }

private:
    PreparedOutput& output_;
};

template <class F>
FilterCase filterCase(const char* name, FilterFamily family, bool swapsSides, TestImage (*literal)(const TestImage&)) {
    // Neither lambda captures anything, which is what lets it convert to the plain function
    // pointer that FilterCase stores.
    const auto apply = [](const SDL_Surface* source) {
        F filter;
        return filter.apply(source);
    };
    const auto applyInto = [](const SDL_Surface* source, PreparedOutput& output) {
        IntoPreparedOutput<F> filter(output);
        return filter.apply(source);
    };
    return {name, family, swapsSides, apply, applyInto, literal};
}

constexpr FilterFamily kPoint = FilterFamily::PointOrGeometric;
constexpr FilterFamily kConvolution = FilterFamily::Convolution;

}  // namespace

const std::vector<FilterCase>& allFilters() {
    // Built on the first call and kept until the program ends, so references from filterNamed stay
    // valid.
    static const std::vector<FilterCase> cases = {
        filterCase<GrayscaleFilter>("GrayscaleFilter", kPoint, false, literalGrayscale),
        filterCase<NegativeFilter>("NegativeFilter", kPoint, false, literalNegative),
        filterCase<FlipHorizontalFilter>("FlipHorizontalFilter", kPoint, false, literalFlipHorizontal),
        filterCase<FlipVerticalFilter>("FlipVerticalFilter", kPoint, false, literalFlipVertical),
        filterCase<RotateLeftFilter>("RotateLeftFilter", kPoint, true, literalRotateLeft),
        filterCase<RotateRightFilter>("RotateRightFilter", kPoint, true, literalRotateRight),
        filterCase<ConvolutionBlurFilter>("ConvolutionBlurFilter", kConvolution, false, literalBlur),
        filterCase<ConvolutionMotionBlurFilter>("ConvolutionMotionBlurFilter", kConvolution, false,
                                                literalMotionBlur),
        filterCase<ConvolutionEdgeFilter>("ConvolutionEdgeFilter", kConvolution, false, literalEdge),
        filterCase<ConvolutionEmbossFilter>("ConvolutionEmbossFilter", kConvolution, false, literalEmboss),
        filterCase<ConvolutionMeanFilter>("ConvolutionMeanFilter", kConvolution, false, literalMean),
        filterCase<ConvolutionSharpenFilter>("ConvolutionSharpenFilter", kConvolution, false, literalSharpen),
    };
    return cases;
}

std::vector<FilterCase> filtersOf(FilterFamily family) {
    std::vector<FilterCase> cases;
    for (const FilterCase& c : allFilters())
        if (c.family == family) cases.push_back(c);
    return cases;
}

const FilterCase& filterNamed(const std::string& name) {
    for (const FilterCase& c : allFilters())
        if (name == c.name) return c;
    std::fprintf(stderr, "no filter %s in the list\n", name.c_str());
    // The return type is a reference, so there is no empty result to give back for an unknown
    // name.
    std::abort();
}
