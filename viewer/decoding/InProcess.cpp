// Decoding in this process, where there is no fork (Windows): the same
// result, but no limit holds a hostile file back.
#include "decoding/ImageDecoding.h"

SurfacePtr decodeImageFile(const char* path, const DecodeLimits&, StreamDecoder decoder) {
    const SurfacePtr loaded(decoder(SDL_RWFromFile(path, "rb"), path));
    if (!loaded) return nullptr;
    return SurfacePtr(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}
