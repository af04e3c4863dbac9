#pragma once

// The decoded pixels in a shared memory object instead of through the reply
// pipe. The viewer makes the object before the fork, so that the child can put
// its image in no other; the child converts the image into it and seals it
// against every change before it replies; the viewer maps it only after it
// found it so sealed and exactly the size the reply claims. The pixels are
// SDL_PIXELFORMAT_ARGB8888 rows of 4 * width bytes, as the pipe's rows are.
// Where the system has no such object (POSIX systems other than Linux) or
// cannot make one, there is none, and the rows follow the reply's header
// through the pipe (WireFormat.h).

#include "SdlHandles.h"

#include <SDL.h>

#include <cstddef>

// The viewer's: a new empty object, closed on exec, for an image of at most
// `mostBytes`; -1 where there is none, or where the file size limit would
// refuse an object that large.
int createPixelObject(size_t mostBytes);

// The child's: sizes `object` for `image` in SDL_PIXELFORMAT_ARGB8888, writes
// the pixels SDL_ConvertSurfaceFormat would give into it, and seals it. False
// with SDL's error set (and errno at ENOMEM where memory ran short) when it
// could not.
bool putPixels(int object, SDL_Surface* image);

// The child's, for a reader that writes the rows itself: `object` sized for
// `width` x `height` SDL_PIXELFORMAT_ARGB8888 pixels and mapped for writing,
// as a surface over the mapping whose handle unmaps it; null with SDL's
// error set (errno at ENOMEM where memory ran short) when it cannot be.
SurfacePtr pixelsToWrite(int object, int width, int height);

// The child's: seals `object` against every change, once its pixels are
// written and no mapping of it is left.
bool sealPixels(int object);

// What the viewer found in the object.
struct TakenPixels {
    // False when the object is not what the reply claims: not sealed against
    // every change of its size and contents, or not width x height pixels.
    bool consistent = false;
    // The image over the object's pixels, a surface that unmaps them when it
    // is freed; null with SDL's error set when they could not be mapped.
    SurfacePtr image;
};

// The viewer's: the image of `width` x `height` pixels in `object`, checked
// before a byte of it is read.
TakenPixels takePixels(int object, int width, int height);
