#pragma once

#include "SdlHandles.h"

#include <SDL.h>

#include <cstddef>
#include <functional>

// What a file says beyond its pixels: which reader gets its colours right,
// and how the decoded image is turned upright.
struct ImageLayout {
    enum class Reader {
        // SDL_image, as for every other file.
        Standard,
        // A grey or colour JPEG that SDL_image would read as one: libjpeg
        // writes it straight in the viewer's pixel format.
        ArgbJpeg,
        // A CMYK or YCCK JPEG, which SDL_image would hand back as its raw inks.
        CmykJpeg,
        // A TIFF whose straight alpha SDL_image would multiply into its colours.
        StraightAlphaTiff,
    };
    Reader reader = Reader::Standard;
    // The orientation (1-8) the decoded image still has: stepsToUpright of it
    // turns it upright.
    int orientation = 1;
};

// Reads the layout from the head of `stream` (JPEG markers, a TIFF's first
// directory) and seeks it back to its start; the stream stays the caller's.
// A damaged or hostile header gives the plain layout: the image as stored.
// Where the viewer is built without libexif, libjpeg and libtiff, always the
// plain layout.
ImageLayout readImageLayout(SDL_RWops* stream, size_t memoryBytes);

// Makes the output of a reader that writes SDL_PIXELFORMAT_ARGB8888 rows
// itself: a surface of the given size with rows of 4 * width bytes or more;
// null with SDL's error set when it cannot. Empty: a surface of SDL's own.
using ArgbOutput = std::function<SurfacePtr(int width, int height)>;

// Decodes `stream` (taken over and closed) with the layout's reader, or with
// `standard` (SDL_image's, given `name` for its extension) for the others and
// for those the layout's reader leaves to SDL_image.
// The result is not turned yet. Null with SDL's error set on failure. The
// JPEG reader that writes words puts them into `output`'s surface.
SurfacePtr decodeWithLayout(const ImageLayout& layout, SDL_RWops* stream, const char* name,
                            SDL_Surface* (*standard)(SDL_RWops*, const char*), size_t memoryBytes,
                            const ArgbOutput& output = {});
