#pragma once

#include <SDL.h>

// One line per output format, for information: the time of one save of
// `image` (one run each, since a large PNG takes seconds) into a fresh
// temporary directory, and the file's size:
//   "save <format> <ms> ms  <MB> MB"
void benchSaves(SDL_Surface* image);
