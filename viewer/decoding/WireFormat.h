#pragma once

// What the decoding child sends its parent through the pipe, and the one size
// check both sides make. The child sends one header, then the error text
// (Failed) or the image's rows of 4 * width bytes each (Image), and ends; the
// parent trusts nothing it receives and checks every field again.

#include "decoding/ImageDecoding.h"

#include <cstdint>

enum class Reply : uint32_t { Image = 1, Failed = 2, OutOfMemory = 3 };

struct ReplyHeader {
    uint32_t reply;
    // Image: its size; Failed: the text's length in `width`; OutOfMemory: 0.
    int32_t width;
    int32_t height;
    // Image: the orientation (1-8) it still has. The parent turns it upright
    // with the filters, whose code has no place in the sandbox. Otherwise 0.
    int32_t orientation;
};

// The longest error text the child sends; the parent refuses a longer one.
constexpr int32_t kMaxErrorText = 1024;

// The child's exit status when it could not enter its sandbox, told apart
// from a crash and from a clean end (0).
constexpr int kExitSandboxRefused = 3;

// The viewer's copy of the image and the child's, while it is sent, exist at
// once: each may take half the limit, so that both stay within it together.
inline bool replyFits(int width, int height, const DecodeLimits& limits) {
    return width >= 0 && height >= 0 &&
           uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= limits.memoryBytes / 2;
}
