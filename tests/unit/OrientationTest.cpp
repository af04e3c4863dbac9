// The turns that make a tagged image upright, against the tag's definition.
#include "TestImage.h"
#include "UprightReference.h"
#include "decoding/Orientation.h"

#include <gtest/gtest.h>

namespace {
SurfacePtr argbSurface(const TestImage& image) { return SurfacePtr(toSurface(image).release()); }

TEST(TurnUpright, EveryOrientationGivesTheUprightPictureWithItsAlpha) {
    const TestImage stored = randomImage(7, 4, 11);
    for (int orientation = 0; orientation <= 9; ++orientation) {
        const SurfacePtr upright = turnUpright(argbSurface(stored), stepsToUpright(orientation));
        ASSERT_TRUE(upright) << orientation;
        EXPECT_EQ(upright->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) << orientation;
        EXPECT_EQ(fromSurface(upright.get()), uprightAsTagged(stored, orientation)) << orientation;
    }
}

// SDL_image's TIFF reader has libtiff mirror every orientation as one of 1-4;
// what is left after it must give the same upright picture.
TEST(TurnUpright, WhatTheTiffReaderLeavesCompletesIt) {
    const TestImage stored = randomImage(5, 3, 12);
    const int mirroredAs[] = {1, 1, 2, 3, 4, 1, 2, 3, 4};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const TestImage read = uprightAsTagged(stored, mirroredAs[orientation]);
        const TurnSteps rest = stepsToUpright(orientationAfterTiffReader(orientation));
        const SurfacePtr upright = turnUpright(argbSurface(read), rest);
        ASSERT_TRUE(upright) << orientation;
        EXPECT_EQ(fromSurface(upright.get()), uprightAsTagged(stored, orientation)) << orientation;
    }
}
}  // namespace
