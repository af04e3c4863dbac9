#pragma once

#include <SDL.h>

// Where render draws the current image in its render target.
struct ImagePlacement {
    bool wholeTarget;  // stretch over the whole target; rect is unused
    SDL_Rect rect;
};

// Both sides above 200: the whole target (the window has the image's aspect).
// Both 200 or less: natural size, centred in the 200 x 200 square at the top
// left. One side each way: the whole image, undistorted, scaled to fit the
// target and centred in it.
ImagePlacement placeImage(int imageW, int imageH, int targetW, int targetH);
