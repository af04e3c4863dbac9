#pragma once

#include "FilterList.h"
#include "IsaTest.h"
#include "simd/CpuDispatch.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

// The filter's output for `image`, given as an ARGB8888 surface like the
// current image; a failure to run is the test's failure.
inline TestImage applyTo(const FilterCase& filter, const TestImage& image) {
    TestSurface source = toSurface(image);
    if (!source) {
        ADD_FAILURE() << "cannot make a source surface: " << SDL_GetError();
        return {};
    }
    TestSurface out(filter.apply(source.get()));
    if (!out) {
        ADD_FAILURE() << filter.name << " returned null: " << SDL_GetError();
        return {};
    }
    EXPECT_EQ(out->format->BitsPerPixel, 32) << filter.name;
    return fromSurface(out.get());
}

// Suites run over the list's cases: gtest shows a case by its name.
inline void PrintTo(const FilterCase& filter, std::ostream* out) { *out << filter.name; }

// A suite over the list's cases on each instruction set, named "<ClassName><isa>".
using FilterOnIsa = std::tuple<FilterCase, Isa>;
class FilterOnIsaTest : public IsaTestOf<FilterOnIsa> {
protected:
    const FilterCase& filter() const { return std::get<0>(GetParam()); }
};
inline std::string filterOnIsaName(const ::testing::TestParamInfo<FilterOnIsa>& info) {
    return std::string(std::get<0>(info.param).name) + isaName(std::get<1>(info.param));
}
