#pragma once

#include "BenchTiming.h"

#include <SDL.h>

// One line per filter for the whole key command as the program runs it (apply,
// setImage on SDL's dummy video driver, history push), on `image`:
//   "command <ClassName> <total> ms  outside-apply <ms> ms  memcpy-multiple <x>"
// where the multiple is the time outside apply over one memcpy of the image.
// The history is held at a small budget, as in a long session that has filled it.
void benchCommands(const SDL_Surface* image, MemcpyReference& reference);
