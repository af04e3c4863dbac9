// Every filter key, with and without Ctrl, checked through the saved PNG
// against the literal reference of its filter.
#include "FilterKeys.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// Keys that run no filter leave the image as it was.
const std::vector<FilterKey> kOtherKeys = {
    {"Z", "z", unchanged},
    {"Y", "y", unchanged},
    {"UnboundKeys", "q a Return space F1 ctrl+q", unchanged},
};

// One filter key runs against kelvor.exe under wine too.
bool portable(const FilterKey& k) { return std::strcmp(k.label, "G") == 0; }

std::vector<FilterKey> keyCases(bool wantPortable) {
    std::vector<FilterKey> cases;
    std::copy_if(kFilterKeys.begin(), kFilterKeys.end(), std::back_inserter(cases),
                 [&](const FilterKey& k) { return portable(k) == wantPortable; });
    if (!wantPortable) cases.insert(cases.end(), kOtherKeys.begin(), kOtherKeys.end());
    return cases;
}

std::string label(const ::testing::TestParamInfo<FilterKey>& info) { return info.param.label; }
}  // namespace

class FilterKeyTest : public KelvorTest, public ::testing::WithParamInterface<FilterKey> {};

// Not square, so that a turn changes the size; small, so that a run takes no time.
TEST_P(FilterKeyTest, SavedImageIsTheFilteredInput) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 31));
    const ExitStatus status = runWithKeys("input.png", std::string(GetParam().key) + " s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // The current image is fully opaque whatever the filter writes into the top byte.
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(GetParam().reference(in))));
}

// Ctrl is either Ctrl key; Shift and Alt change nothing.
INSTANTIATE_TEST_SUITE_P(Keys, FilterKeyTest, ::testing::ValuesIn(keyCases(false)), label);
INSTANTIATE_TEST_SUITE_P(PortableKeys, FilterKeyTest, ::testing::ValuesIn(keyCases(true)), label);
