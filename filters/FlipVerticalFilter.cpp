#include "FlipVerticalFilter.h"

#include "SurfaceRows.h"

#include <cstring>

// Whole rows move unchanged, so each is one memcpy; the C library already picks
// the widest copy loop the CPU has, so this filter needs no clones of its own.
SDL_Surface* FlipVerticalFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
    const size_t rowBytes = static_cast<size_t>(source->w) * sizeof(uint32_t);
    for (int y = 0; y < source->h; ++y) {
        std::memcpy(outputRow(out, y), sourceRow(source, source->h - 1 - y), rowBytes);
    }
    return out;
}
