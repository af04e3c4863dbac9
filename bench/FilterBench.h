#pragma once

#include "BenchTiming.h"

#include <SDL.h>

// Lines for every filter of the tests' filter list, on `image`, each with its
// ratios to `reference`, a memcpy of the image's bytes on one thread and on
// all the run's threads; the filters run on all threads but where named
// "1-thread":
//   "<ClassName> ..."          apply as the program calls it, fresh output included,
//                              with the literal reference's rate;
//   "1-thread <ClassName> ..." the same on the calling thread alone;
//   "warm <ClassName> ..."     apply into an output surface already touched;
//   "baseline <ClassName> ..." the same, forced onto the baseline instruction set.
void benchFilters(const SDL_Surface* image, MemcpyReference& reference);

// One line per filter and instruction set (the program's, AVX2 where that is
// AVX-512, and the baseline), and on one thread on the program's, each with
// its own memcpy runs:
//   "placed [avx2 |baseline |1-thread ]<ClassName> worst <ratio> all-thread <ratio>
//    (<placement>, memcpy <ms>) best ..."
// the worst and best ratio over outputs 0, 16, 32 and 48 bytes past a 64-byte
// boundary and sources 0 and 32 past, output already touched: where the
// allocator puts an image cannot hide a slow loop.
void benchFilterPlacements(const SDL_Surface* image, MemcpyReference& reference);
