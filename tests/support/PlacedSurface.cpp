/*
 * Runs a filter between two pixel buffers placed at chosen offsets from a 64-byte boundary and
 * returns the result as a plain image. The SDL surfaces only borrow these buffers, and the filter
 * receives its output surface through a PreparedOutput. A failed allocation or surface creation
 * travels as null until applyPlaced turns it into an empty image.
 */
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
    // The outer remainder turns a gap of 64 into 0: a start 16 past a boundary skips 48 bytes, an
    // aligned one skips none. At most 63 bytes are skipped, which the 64 spare ones cover.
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

TestImage applyPlaced(const FilterCase& filter, const TestImage& in, size_t sourceOffset, size_t outputOffset) {
    // Pixels are declared before the surface that borrows them, here and for the output, so that
    // each surface is freed first.
    const PlacedPixels sourcePixels(in.w, in.h, sourceOffset);
    sourcePixels.copyFrom(in);
    const TestSurface source(sourcePixels.surface(SDL_PIXELFORMAT_ARGB8888));
    const int outWidth = filter.swapsSides ? in.h : in.w;
    const int outHeight = filter.swapsSides ? in.w : in.h;
    const PlacedPixels outputPixels(outWidth, outHeight, outputOffset);
    const TestSurface out(outputPixels.surface(SDL_PIXELFORMAT_RGB888));
    if (!source || !out) return TestImage{};
    PreparedOutput output;
    output.surface = out.get();
    if (filter.applyInto(source.get(), output) != out.get()) return TestImage{};
    if (output.width != outWidth || output.height != outHeight) return TestImage{};
    return fromSurface(out.get());
}
