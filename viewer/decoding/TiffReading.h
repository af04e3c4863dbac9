#pragma once

#include "SdlHandles.h"

#include <SDL.h>

#include <cstddef>

// What a TIFF's first directory says about how to show it.
struct TiffLayout {
    bool isTiff = false;
    // The Orientation tag, 1 when it is missing.
    int orientation = 1;
    // 8-bit RGB with one unassociated (straight) alpha sample, interleaved in
    // strips: libtiff's RGBA reader would multiply each colour by its alpha.
    bool straightAlpha = false;
};

// Reads the layout through libtiff from `stream`, which stays the caller's.
// Anything libtiff cannot open is no TIFF.
TiffLayout readTiffLayout(SDL_RWops* stream, size_t memoryBytes);

// Decodes a straightAlpha TIFF from `stream`, which stays the caller's, into
// an SDL_PIXELFORMAT_ARGB8888 surface with the stored colours and alphas, rows
// as stored (the orientation is not applied). Any single allocation of
// libtiff's is held to `memoryBytes`. Null with SDL's error set on failure.
SurfacePtr decodeStraightAlphaTiff(SDL_RWops* stream, size_t memoryBytes);
