#pragma once

#include <SDL.h>

// A stream for SDL_image over `inner` (which it takes over and closes) that
// behaves like it, except that a read running past the end fills the rest of
// the caller's buffer with zeros; it still returns the short count.
//
// SDL_image's PNG reader ignores short reads, so on a truncated file libpng
// goes on parsing whatever its buffer held before: a 109-byte PNG whose tRNS
// chunk claims 11 KB loops for ever, and the program would hang at start-up.
// With zeros past the end the next chunk header is invalid and the load fails.
SDL_RWops* zeroFilledAtEnd(SDL_RWops* inner);

// IMG_Load of `stream` (taken over and closed) through zeroFilledAtEnd: the
// extension of `name` still tells SDL_image the type of formats it cannot
// detect from their bytes (TGA). Null with SDL's error set when the stream is
// null or cannot be read as an image.
SDL_Surface* loadImageStream(SDL_RWops* stream, const char* name);

// loadImageStream over the file at `path`.
SDL_Surface* loadImageFile(const char* path);
