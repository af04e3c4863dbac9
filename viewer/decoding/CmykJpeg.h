#pragma once

#include "SdlHandles.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// Opaque RGB from one CMYK pixel as libjpeg gives it. Adobe's files (those
// with an APP14 "Adobe" marker, which every CMYK and YCCK writer in use
// sets) store the inks inverted, 255 for none: R = C * K / 255, rounded.
// Without the marker 0 is no ink: R = (255 - C) * (255 - K) / 255.
uint32_t argbFromCmyk(uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool adobeInverted);

// Decodes a four-component (CMYK or YCCK) JPEG from `stream`, which stays
// the caller's, with libjpeg, into an SDL_PIXELFORMAT_ARGB8888 surface.
// libjpeg's own working memory is held to `memoryBytes`. Null with SDL's
// error set when the file cannot be read.
SurfacePtr decodeCmykJpeg(SDL_RWops* stream, size_t memoryBytes);
