#include "ImagePlacement.h"

#include "Constants.h"

#include <algorithm>

ImagePlacement placeImage(int imageW, int imageH, int targetW, int targetH) {
    if (imageW > kMinWindowSide && imageH > kMinWindowSide) return {true, {0, 0, targetW, targetH}};
    if (imageW <= kMinWindowSide && imageH <= kMinWindowSide) {
        return {false, {(kMinWindowSide - imageW) / 2, (kMinWindowSide - imageH) / 2, imageW, imageH}};
    }
    const double scale = std::min(static_cast<double>(targetW) / imageW, static_cast<double>(targetH) / imageH);
    const int w = std::max(1, static_cast<int>(imageW * scale));
    const int h = std::max(1, static_cast<int>(imageH * scale));
    return {false, {(targetW - w) / 2, (targetH - h) / 2, w, h}};
}
