/*
 * Picks a window size for an image by reading the display's size and scaling a box to the image's
 * shape. The SDL queries stay in computeWindowSize, so fitWindow depends on its four numbers
 * alone.
 */
#include "WindowSize.h"

#include "Constants.h"

#include <algorithm>

void computeWindowSize(const SDL_Surface* image, SDL_Rect& rect) {
    SDL_DisplayMode mode{};
    // The desktop mode is asked for only when the current one fails, the constants only when both
    // do.
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0 && SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        mode.w = kFallbackDisplayW;
        mode.h = kFallbackDisplayH;
    }
    const WindowSize size = fitWindow(image->w, image->h, mode.w, mode.h);
    rect.w = size.w;
    rect.h = size.h;
}

WindowSize fitWindow(int imageW, int imageH, int displayW, int displayH) {
    const int imgW = std::max(imageW, kMinWindowSide);
    const int imgH = std::max(imageH, kMinWindowSide);
    // A display smaller than its margins still leaves a window of one pixel.
    const int boxW = std::max(1, std::min(imgW, displayW - kDisplayMarginX));
    const int boxH = std::max(1, std::min(imgH, displayH - kDisplayMarginY));

    const float imageAspect = static_cast<float>(imgW) / static_cast<float>(imgH);
    const float boxAspect = static_cast<float>(boxW) / static_cast<float>(boxH);
    // A window side never truncates to nothing, however thin the image.
    if (boxAspect > imageAspect) {
        const float scale = imageAspect / boxAspect;
        return {std::max(1, static_cast<int>(scale * static_cast<float>(boxW))), boxH};
    }
    // The width binds here: a 2000x1000 image in a 1000x800 box has aspects 2 and 1.25, so 0.625 *
    // 800 gives 1000x500.
    const float scale = boxAspect / imageAspect;
    return {boxW, std::max(1, static_cast<int>(scale * static_cast<float>(boxH)))};
}
