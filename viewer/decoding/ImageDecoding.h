#pragma once

#include "SdlHandles.h"
#include "decoding/DecodeLimits.h"
#include "decoding/ImageReader.h"

#include <SDL.h>

#include <memory>

// The decoding step itself: reads an image from `stream` (taken over and
// closed); `name` is the file's name, whose extension may tell the format.
using StreamDecoder = SDL_Surface* (*)(SDL_RWops* stream, const char* name);

// A decoding under way, from startDecode to finishDecode. Destroying one that
// was not finished stops its work: on POSIX systems the child is killed and
// reaped, so that nothing is left behind.
class StartedDecode {
public:
    StartedDecode(StartedDecode&&) noexcept;
    StartedDecode& operator=(StartedDecode&&) noexcept;
    ~StartedDecode();

    // What the implementation keeps: the child and its pipe, or on Windows
    // what is to be decoded.
    struct Pending;

private:
    explicit StartedDecode(std::unique_ptr<Pending> pending);
    std::unique_ptr<Pending> pending_;

    friend StartedDecode startDecode(const char* path, const DecodeLimits& limits, StreamDecoder decoder);
    friend SurfacePtr finishDecode(StartedDecode started);
};

// Opens `path` (a regular file only, without ever blocking) and starts its
// decoding. On POSIX systems the decoding runs in a child process within
// `limits`, cut off from files, sockets and other processes where the system
// allows (Linux), and the pixels come back in a sealed shared memory object
// (Linux) or through a pipe; the child works while the caller goes on.
// Elsewhere it runs in this process, in finishDecode. A file refused here is
// refused by finishDecode.
StartedDecode startDecode(const char* path, const DecodeLimits& limits, StreamDecoder decoder = loadImageStream);

// Waits for the decoding's end. Returns the image in SDL_PIXELFORMAT_ARGB8888,
// made by the same conversion setImage makes; or null, with SDL's error text
// saying why in words for the user, naming the file as `path` names it.
SurfacePtr finishDecode(StartedDecode started);

// Both steps at once.
inline SurfacePtr decodeImageFile(const char* path, const DecodeLimits& limits,
                                  StreamDecoder decoder = loadImageStream) {
    return finishDecode(startDecode(path, limits, decoder));
}
