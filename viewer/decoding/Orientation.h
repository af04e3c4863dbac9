#pragma once

#include "SdlHandles.h"

// The turns and mirrors that make a stored picture upright, for the eight
// values of the EXIF and TIFF Orientation tag (1: rows top to bottom, columns
// left to right, as stored; 2-8 the other corners and the transposed ones).
enum class Turn { FlipHorizontal, FlipVertical, RotateRight, RotateLeft };

struct TurnSteps {
    int count;
    Turn steps[2];
};

// Steps that turn the stored image upright; none for 1 and for values that
// are no orientation.
TurnSteps stepsToUpright(int orientation);

// The orientation whose turn is still missing after SDL_image's TIFF reader,
// which has libtiff mirror rows and columns for every orientation but never
// transposes: 5-8 come back as the stored image mirrored the way 1-4 are,
// and then need a transpose (5) or a transverse (7).
int orientationAfterTiffReader(int orientation);

// Applies the steps with the viewer's own exact filters, keeping each word's
// alpha; `image` is an SDL_PIXELFORMAT_ARGB8888 surface, and so is the result.
// Null when a step could not make its surface. Runs on the calling thread
// alone and leaves the filters' worker threads unstarted.
SurfacePtr turnUpright(SurfacePtr image, const TurnSteps& steps);
