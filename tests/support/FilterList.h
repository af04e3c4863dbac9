#pragma once

#include "TestImage.h"

#include <SDL.h>

#include <string>
#include <vector>

// The twelve filters as one table, for the unit tests, the benchmark and the
// fuzzer: a new filter is one more filterCase<ItsClass>(...) in FilterList.cpp.

enum class FilterFamily { PointOrGeometric, Convolution };

// A surface the caller made, which the filter's createSurface hands out in
// place of a new one, and what the filter asked createSurface for.
struct PreparedOutput {
    SDL_Surface* surface = nullptr;  // null: createSurface fails, as when memory runs out
    int calls = 0;
    int width = -1;
    int height = -1;
};

struct FilterCase {
    const char* name;  // the class name
    FilterFamily family;
    bool swapsSides;  // the output is h x w
    // The filter's apply exactly as a key command calls it (fresh output surface).
    SDL_Surface* (*apply)(const SDL_Surface* source);
    // The same apply writing into `output.surface`; returns what apply returns.
    SDL_Surface* (*applyInto)(const SDL_Surface* source, PreparedOutput& output);
    // The deliberately literal reference (LiteralFilters.h).
    TestImage (*literal)(const TestImage& in);
};

const std::vector<FilterCase>& allFilters();
std::vector<FilterCase> filtersOf(FilterFamily family);
// The case of that class name; aborts on a name the list does not have.
const FilterCase& filterNamed(const std::string& name);
