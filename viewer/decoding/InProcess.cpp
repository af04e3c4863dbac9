// Decoding in this process, where there is no fork (Windows): the same
// result, but no limit holds a hostile file back.
#include "decoding/ImageDecoding.h"

#include "decoding/ImageLayout.h"
#include "decoding/Orientation.h"

#include <utility>

SurfacePtr decodeImageFile(const char* path, const DecodeLimits& limits, StreamDecoder decoder) {
    SDL_RWops* stream = SDL_RWFromFile(path, "rb");
    const ImageLayout layout = readImageLayout(stream, limits.memoryBytes);
    const SurfacePtr loaded(decodeWithLayout(layout, stream, path, decoder, limits.memoryBytes));
    if (!loaded) return nullptr;
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!image) return nullptr;
    return turnUpright(std::move(image), stepsToUpright(layout.orientation));
}
