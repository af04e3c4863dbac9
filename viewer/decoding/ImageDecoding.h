#pragma once

#include "SdlHandles.h"
#include "decoding/DecodeLimits.h"
#include "decoding/ImageReader.h"

#include <SDL.h>

// The decoding step itself: reads an image from `stream` (taken over and
// closed); `name` is the file's name, whose extension may tell the format.
using StreamDecoder = SDL_Surface* (*)(SDL_RWops* stream, const char* name);

// Opens `path` (a regular file only, without ever blocking) and decodes it.
// On POSIX systems the decoding runs in a child process within `limits`, cut
// off from files, sockets and other processes where the system allows (Linux),
// and the pixels come back through a pipe; elsewhere it runs in this process.
// Returns the image in SDL_PIXELFORMAT_ARGB8888, made by the same conversion
// setImage makes; or null, with SDL's error text saying why in words for the
// user, naming the file as `path` names it.
SurfacePtr decodeImageFile(const char* path, const DecodeLimits& limits, StreamDecoder decoder = loadImageStream);
