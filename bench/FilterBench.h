#pragma once

#include "BenchTiming.h"

#include <SDL.h>

// Lines for every row of the filter table, on `image`, each with its ratio to
// `reference`, a memcpy of the image's bytes:
//   "<ClassName> ..."          apply as the program calls it, fresh output included;
//   "warm <ClassName> ..."     apply into an output surface already touched;
//   "baseline <ClassName> ..." the same, forced onto the baseline instruction set.
void benchFilters(const SDL_Surface* image, MemcpyReference& reference);
