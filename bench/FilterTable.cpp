/*
 * Builds the benchmark's filter rows, each tying a name to two functions that filterRow
 * instantiates for the class.
 */
#include "FilterTable.h"

#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "GrayscaleFilter.h"
#include "NegativeFilter.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"

const std::vector<FilterBenchRow>& filterTable() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<FilterBenchRow> rows = {
        filterRow<GrayscaleFilter>("GrayscaleFilter"),
        filterRow<NegativeFilter>("NegativeFilter"),
        filterRow<FlipHorizontalFilter>("FlipHorizontalFilter"),
        filterRow<FlipVerticalFilter>("FlipVerticalFilter"),
        filterRow<RotateLeftFilter>("RotateLeftFilter"),
        filterRow<RotateRightFilter>("RotateRightFilter"),
    };
    return rows;
}
