#pragma once

#include "TestImage.h"

#include <ostream>
#include <vector>

// Every way to press a filter key, in xdotool's names as KelvorTest::press
// sends them, with the literal reference of the filter it runs: with and
// without either Ctrl, and with Shift or Alt, which change nothing.
struct FilterKey {
    // A name fit for a test's name.
    const char* label;
    const char* key;
    TestImage (*reference)(const TestImage&);
};
extern const std::vector<FilterKey> kFilterKeys;

inline void PrintTo(const FilterKey& k, std::ostream* out) { *out << k.label; }
