/*
 * Lays an SDL surface over a canary-filled buffer with over-long rows, and reports whether the
 * words beyond each row's width still hold the canary.
 */
#include "PaddedSurface.h"

#include <cstddef>

// The surface borrows the memory of words_, so words_ must be declared before surface_: it is then
// built first and destroyed last.
PaddedSurface::PaddedSurface(int width, int height)
    : width_(width),
      height_(height),
      pitchWords_(width + kPadWords),
      words_(static_cast<size_t>(pitchWords_) * static_cast<size_t>(height), kCanary),
      surface_(SDL_CreateRGBSurfaceWithFormatFrom(words_.data(), width, height, 32, pitchWords_ * 4,
                                                  SDL_PIXELFORMAT_RGB888)) {}

bool PaddedSurface::paddingIntact() const {
    for (int y = 0; y < height_; ++y)
        for (int x = width_; x < pitchWords_; ++x)
            if (words_[static_cast<size_t>(y) * static_cast<size_t>(pitchWords_) + static_cast<size_t>(x)] != kCanary)
                return false;
    return true;
}
