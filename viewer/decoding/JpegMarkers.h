#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Reads up to `size` bytes at `offset`; returns how many it read.
using ReadAt = std::function<size_t(uint64_t offset, void* buffer, size_t size)>;

// What a JPEG's marker segments before its scan say about how to show it.
struct JpegMarkers {
    bool isJpeg = false;
    // Components of the frame (SOFn): 3 for YCbCr, 4 for CMYK and YCCK; 0 if none was found.
    int components = 0;
    // The first APP1 segment's payload that starts with "Exif\0\0", as it stands.
    std::vector<uint8_t> exif;
};

// Walks the segments from the start of the image up to its first scan. A
// segment running past the end, or a broken marker, ends the walk with what
// was found before it.
JpegMarkers readJpegMarkers(const ReadAt& read);
