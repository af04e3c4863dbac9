#pragma once

#include "decoding/ImageReader.h"
#include "SdlHandles.h"

#include <SDL.h>

#include <cstddef>
#include <string>

// What one decoding may take. Where files are decoded in a process of their
// own (POSIX), a decoder past either bound is stopped and the file refused.
struct DecodeLimits {
    // Memory the decoder may allocate, the read image and its converted copy included.
    size_t memoryBytes;
    // Processor time; a decoder that sleeps or blocks is stopped after three
    // times as long on the clock.
    int cpuSeconds;
};

// A 16384 x 16384 image, the largest the OpenGL renderer shows, needs 2 GiB
// here: 1 GiB as read, 1 GiB converted. Seconds: such an image takes 3 to 6 s
// of processor time on a loaded two-core machine.
constexpr DecodeLimits kImageDecodeLimits{size_t{2304} << 20, 10};
// An icon is small: 1024 x 1024 is the largest the window takes (Viewer.cpp).
constexpr DecodeLimits kIconDecodeLimits{size_t{64} << 20, 2};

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
