// Decoding in this process, where there is no fork (Windows): the same
// result, but no limit holds a hostile file back.
#include "decoding/ImageDecoding.h"

DecodedImage decodeImageFile(const char* path, const DecodeLimits&, StreamDecoder decoder) {
    DecodedImage result;
    const SurfacePtr loaded(decoder(SDL_RWFromFile(path, "rb"), path));
    if (loaded) result.image.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!result.image) result.error = SDL_GetError();
    return result;
}
