/*
 * Allocates output surfaces; zero masks leave the 32-bit channel layout to SDL.
 */
#include "Filter.h"

SDL_Surface* Filter::createSurface(int width, int height) {
    return SDL_CreateRGBSurface(0, width, height, 32, 0, 0, 0, 0);
}
