#pragma once

#include <SDL.h>

// Side of the least window, and of the square a small image is centred in.
constexpr int kMinWindowSide = 200;
// Room left on the display for the window's frame and the desktop's panels.
constexpr int kDisplayMarginX = 80;
constexpr int kDisplayMarginY = 150;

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
