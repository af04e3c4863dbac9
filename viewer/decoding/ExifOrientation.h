#pragma once

#include <cstddef>
#include <cstdint>

// The Orientation tag (1-8) of IFD 0 in an APP1 payload that starts with
// "Exif\0\0", read by libexif; 1 (as stored) when the block has no such tag,
// holds another value, or cannot be read.
int exifOrientation(const uint8_t* payload, size_t size);
