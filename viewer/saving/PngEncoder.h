#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// An image as PNG stores it: rows of 8-bit R, G, B, A bytes.
struct RgbaRows {
    const uint8_t* pixels = nullptr;
    // Bytes from the start of one row to the start of the next.
    size_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Takes the file's bytes in order; returns 0, or -1 to stop the encoding.
using PngSink = std::function<int(const void* data, size_t size)>;

// Writes `image` to `sink` as a PNG: 8-bit RGBA (colour type 6), not
// interlaced; IHDR, IDAT, IEND. The rows are filtered and deflated in strips,
// up to `threads` at a time (the calling thread among them; fewer when a
// thread cannot start), each strip's deflate output ending on a byte boundary
// so that the strips join into the one zlib stream. Every thread has ended
// when it returns. Returns 0, or -1 with `reason` saying why (out of memory,
// or the sink refused the data).
int encodePng(const RgbaRows& image, unsigned threads, const PngSink& sink, std::string& reason);
