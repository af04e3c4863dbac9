#pragma once

#include "FilterList.h"
#include "TestImage.h"

#include <SDL.h>

#include <cstddef>
#include <memory>

// Pixels that start a chosen number of bytes past a 64-byte boundary, rows
// exactly 4 * width bytes apart, every byte already touched: the placements
// an allocator may give a surface, made on purpose, so that a loop whose
// speed or result depends on them shows it.
constexpr size_t kPlacements[] = {0, 16, 32, 48};

class PlacedPixels {
public:
    PlacedPixels(int width, int height, size_t offset);
    // A new surface on these pixels; they stay owned here, so free it first.
    SDL_Surface* surface(Uint32 format) const;
    void copyFrom(const TestImage& image) const;  // of this width and height

private:
    int width_;
    int height_;
    std::unique_ptr<unsigned char[]> storage_;
    unsigned char* pixels_;
};

// The filter with createSurface handing out placed pixels; they live as long
// as the filter object, so a result must be freed before it.
template <class F>
class PlacedOutput : public F {
public:
    explicit PlacedOutput(size_t offset) : offset_(offset) {}
    SDL_Surface* createSurface(int width, int height) override {
        pixels_ = std::make_unique<PlacedPixels>(width, height, offset_);
        return pixels_->surface(SDL_PIXELFORMAT_RGB888);
    }

private:
    size_t offset_;
    std::unique_ptr<PlacedPixels> pixels_;
};

// The filter's apply on a copy of `in` placed at sourceOffset, into an output
// placed at outputOffset; an empty image where it fails or asks for another shape.
TestImage applyPlaced(const FilterCase& filter, const TestImage& in, size_t sourceOffset, size_t outputOffset);
