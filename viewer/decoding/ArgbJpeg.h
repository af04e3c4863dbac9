#pragma once

#include "SdlHandles.h"
#include "decoding/ImageLayout.h"

#include <SDL.h>

#include <cstddef>

// What decodeArgbJpeg made of a file.
struct ArgbJpeg {
    // The image; null with SDL's error set as SDL_image sets it when the file
    // cannot be read.
    SurfacePtr image;
    // True when the file is SDL_image's to read after all: a frame this
    // reader would hold too close to the memory limit or found no memory
    // for, or one libjpeg cannot write as 32-bit words. Nothing of the limit
    // is used up then.
    bool declined = false;
};

// Decodes a grey or colour JPEG (one or three components) from `stream`,
// which stays the caller's, with libjpeg straight into an
// SDL_PIXELFORMAT_ARGB8888 surface: the words that SDL_image's reading and
// SDL's conversion to that format give, and SDL_image's text when the file
// is refused. libjpeg's own working memory is held to `memoryBytes`.
// The rows go straight into `output`'s surface.
ArgbJpeg decodeArgbJpeg(SDL_RWops* stream, size_t memoryBytes, const ArgbOutput& output = {});
