#pragma once

#include <SDL.h>

struct WindowSize {
    int w;
    int h;
};

// The window for an image on a display: at least 200 on each side before
// fitting, then fitted inside the display less its margins, keeping the aspect
// ratio. Single-precision throughout, so that sizes are the same everywhere.
WindowSize fitWindow(int imageW, int imageH, int displayW, int displayH);

// fitWindow for a surface on display 0; fills rect's w and h only.
void computeWindowSize(const SDL_Surface* image, SDL_Rect& rect);
