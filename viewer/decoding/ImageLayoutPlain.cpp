// The layout where the viewer is built without libexif, libjpeg and libtiff
// (the Windows port, whose SDL_image has its own built-in decoders): every
// image as SDL_image reads it.
#include "decoding/ImageLayout.h"

ImageLayout readImageLayout(SDL_RWops*, size_t) { return {}; }

SurfacePtr decodeWithLayout(const ImageLayout&, SDL_RWops* stream, const char* name,
                            SDL_Surface* (*standard)(SDL_RWops*, const char*), size_t, const ArgbOutput&) {
    return SurfacePtr(standard(stream, name));
}
