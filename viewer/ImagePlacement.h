#pragma once

#include <SDL.h>

// Where render draws the current image in its render target.
struct ImagePlacement {
    bool wholeTarget;  // stretch over the whole target; rect is unused
    SDL_Rect rect;
};

// Both 200 or less: natural size, centred in the 200 x 200 square at the top
// left. Both sides above 200 on a target of the image's shape (the window
// computeWindowSize made): the whole target. Otherwise (one side each way, a
// window sized by a window manager, a fullscreen screen) the whole image,
// undistorted, as large as fits and centred.
ImagePlacement placeImage(int imageW, int imageH, int targetW, int targetH);

// Whether a target has an image's shape to within the one pixel that the
// window sizing truncates away from one side: |tw * ih - th * iw| is at most
// the image's longer side.
bool hasShapeOf(int imageW, int imageH, int targetW, int targetH);
