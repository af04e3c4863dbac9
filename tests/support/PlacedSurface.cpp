#include "PlacedSurface.h"

#include <cstdint>
#include <cstring>
#include <new>

PlacedPixels::PlacedPixels(int width, int height, size_t offset)
    : width_(width), height_(height), pixels_(nullptr) {
    const size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    storage_.reset(new (std::nothrow) unsigned char[bytes + 64 + offset]);
    if (!storage_) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(storage_.get());
    pixels_ = storage_.get() + (64 - start % 64) % 64 + offset;
    std::memset(pixels_, 0, bytes);
}

SDL_Surface* PlacedPixels::surface(Uint32 format) const {
    if (!pixels_) return nullptr;
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels_, width_, height_, 32, width_ * 4, format);
}

void PlacedPixels::copyFrom(const TestImage& image) const {
    if (pixels_ && !image.px.empty()) std::memcpy(pixels_, image.px.data(), image.px.size() * 4);
}
