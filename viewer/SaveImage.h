#pragma once

#include <SDL.h>

enum class ImageFileFormat { Png, Bmp };

constexpr const char* kPngOutputFile = "kelvor_out.png";
constexpr const char* kBmpOutputFile = "kelvor_out.bmp";

// Writes the image to `path` through a temporary file beside it that is then
// renamed over the target, so a failed save never destroys an earlier file.
// Returns 0, or -1 with SDL's error text set.
int saveImageFile(SDL_Surface* image, const char* path, ImageFileFormat format);
