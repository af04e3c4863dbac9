#pragma once

#include "SdlHandles.h"
#include "decoding/DecodeLimits.h"
#include "decoding/ImageReader.h"

#include <SDL.h>

#include <string>

// The decoding step itself: reads an image from `stream` (taken over and
// closed); `name` is the file's name, whose extension may tell the format.
using StreamDecoder = SDL_Surface* (*)(SDL_RWops* stream, const char* name);

struct DecodedImage {
    // The image in SDL_PIXELFORMAT_ARGB8888, made by the same conversion
    // setImage makes; null on failure.
    SurfacePtr image;
    // Why there is no image, naming the file as `path` names it.
    std::string error;
};

// Opens `path` (a regular file only, without ever blocking) and decodes it.
// On POSIX systems the decoding runs in a child process within `limits`, cut
// off from files, sockets and other processes where the system allows (Linux),
// and the pixels come back through a pipe; elsewhere it runs in this process.
DecodedImage decodeImageFile(const char* path, const DecodeLimits& limits, StreamDecoder decoder = loadImageStream);
