#pragma once

// The program's fixed constants: it has no configuration, so every name,
// size, limit and timing it uses is one of these.

#include "decoding/DecodeLimits.h"

#include <SDL.h>

#include <cstddef>

constexpr size_t kMiB = size_t{1} << 20;

// ---- Names.
constexpr const char* kWindowTitle = "Kelvor 2";
// Read from the working directory; optional.
constexpr const char* kIconFile = "kvrico32.png";
// Written into the working directory by S and Ctrl+S.
constexpr const char* kPngOutputFile = "kelvor_out.png";
constexpr const char* kBmpOutputFile = "kelvor_out.bmp";

// ---- Window.
// Side of the least window, and of the square a small image is centred in.
constexpr int kMinWindowSide = 200;
// Room left on the display for the window's frame and the desktop's panels.
constexpr int kDisplayMarginX = 80;
constexpr int kDisplayMarginY = 150;
// The display assumed when SDL can report none.
constexpr int kFallbackDisplayW = 1024;
constexpr int kFallbackDisplayH = 768;
// X sends the icon as one property of 2 + w * h words, in one request of at
// most 16 MiB (the usual BIG-REQUESTS limit): 2048 x 2048 is just too large
// for it. Up to 1024 x 1024 the property is 4 MiB, well inside.
constexpr int kMaxIconSide = 1024;

// ---- Event loop.
constexpr Uint32 kLoopSleepMs = 10;

// ---- Decoding.
// A 16384 x 16384 image, the largest the OpenGL renderer shows, needs 2 GiB
// here: 1 GiB as read, 1 GiB converted. Seconds: such an image takes 3 to 6 s
// of processor time on a loaded two-core machine.
constexpr DecodeLimits kImageDecodeLimits{2304 * kMiB, 10};
// An icon is small: kMaxIconSide on each side is the largest the window takes.
constexpr DecodeLimits kIconDecodeLimits{64 * kMiB, 2};
