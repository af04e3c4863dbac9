#pragma once

#include <SDL.h>

// Lines for information: the time of one save of `image` (one run each, since
// a large PNG takes seconds) into a fresh temporary directory, and the file's
// size. The PNG is saved by SDL_image's IMG_SavePNG_RW as a reference, then
// through saveImageFile on one thread and on every usable CPU, each with its
// time and size against the reference's; then the BMP:
//   "save <label> PNG IMG_SavePNG_RW <ms> ms  <MB> MB"
//   "save <label> PNG <n> threads <ms> ms  <MB> MB  (<x> times as fast, <r> of the size)"
//   "save <label> BMP <ms> ms  <MB> MB"
void benchSaves(SDL_Surface* image, const char* label);

// The same for the photograph Elephants_5640x3172.jpg from Debian's
// mate-backgrounds package, fetched with apt-get into `cacheDirectory` when it
// is not there yet, opened and converted as the viewer does; one line saying
// so when it cannot be had.
void benchPhotographSaves(const char* cacheDirectory);
