/*
 * Chooses between natural size, stretching over the whole target and an undistorted fit, using
 * hasShapeOf to tell a matching window from others.
 */
#include "ImagePlacement.h"

#include "Constants.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

bool hasShapeOf(int imageW, int imageH, int targetW, int targetH) {
    // Widened before multiplying: 50000 * 50000 already overflows a 32-bit int.
    const int64_t difference = int64_t{targetW} * imageH - int64_t{targetH} * imageW;
    return std::llabs(difference) <= std::max(imageW, imageH);
}

ImagePlacement placeImage(int imageW, int imageH, int targetW, int targetH) {
    if (imageW <= kMinWindowSide && imageH <= kMinWindowSide) {
        return {false, {(kMinWindowSide - imageW) / 2, (kMinWindowSide - imageH) / 2, imageW, imageH}};
    }
    if (imageW > kMinWindowSide && imageH > kMinWindowSide && hasShapeOf(imageW, imageH, targetW, targetH)) {
        return {true, {0, 0, targetW, targetH}};
    }
    const double scale = std::min(static_cast<double>(targetW) / imageW, static_cast<double>(targetH) / imageH);
    // A thin image can truncate to 0: 6000 x 5 at scale 0.1 gives a height of 0.5, drawn as 1.
    const int w = std::max(1, static_cast<int>(imageW * scale));
    const int h = std::max(1, static_cast<int>(imageH * scale));
    return {false, {(targetW - w) / 2, (targetH - h) / 2, w, h}};
}
