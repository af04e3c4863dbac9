#pragma once

#include "BenchTiming.h"

#include <SDL.h>

// Lines for every filter of the tests' filter list, on `image`, each with its
// ratio to `reference`, a memcpy of the image's bytes:
//   "<ClassName> ..."          apply as the program calls it, fresh output included,
//                              with the literal reference's rate;
//   "warm <ClassName> ..."     apply into an output surface already touched;
//   "baseline <ClassName> ..." the same, forced onto the baseline instruction set.
void benchFilters(const SDL_Surface* image, MemcpyReference& reference);
