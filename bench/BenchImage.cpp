/*
 * Fills a new surface in scan order from one generator whose state carries on from row to row.
 */
#include "BenchImage.h"

#include <cstddef>

BenchSurface colourfulImage(int width, int height, uint64_t seed) {
    BenchSurface image(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!image) return image;
    // xorshift64: a fast generator is enough, this only has to defeat caching tricks.
    uint64_t state = seed | 1u;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(image->pixels) +
                                                static_cast<size_t>(y) * static_cast<size_t>(image->pitch));
        for (int x = 0; x < width; ++x) {
            // These shifts never leave a zero state, hence the forced low bit; seeds 4 and 5 so
            // give the same image.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            row[x] = 0xFF000000u | static_cast<uint32_t>(state >> 40);
        }
    }
    return image;
}
