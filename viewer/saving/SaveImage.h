#pragma once

#include <SDL.h>

enum class ImageFileFormat { Png, Bmp };

// Writes the image to `path` (UTF-8) as a new file that replaces the target in
// one step once it is whole and on disk, so a failed save leaves the earlier
// file as it was and no litter, and two programs saving at once each leave
// a whole file of their own (the last one wins). Returns 0, or -1 with SDL's
// error text set to "Couldn't save <path>: <the system's reason>".
// A PNG is compressed on `pngThreads` threads, 0 meaning one for every CPU
// the process may use.
int saveImageFile(SDL_Surface* image, const char* path, ImageFileFormat format, unsigned pngThreads = 0);
