#pragma once

// What the decoding child sends its parent through the pipe, and the one size
// check both sides make. The child sends one header, then the error text
// (Failed) or, unless the pixels are in the shared object of SharedPixels.h,
// the image's rows of 4 * width bytes each (Image), and ends; the parent
// trusts nothing it receives and checks every field again.

#include "MemoryBudget.h"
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

// The largest image sent, in bytes. Two whole images exist at once: in the
// child, the decoded one and the one it sends; in the viewer, the one received
// and the first made from it (the upright turn's, the one shown). Each may
// take half the limit, so that both stay within it together.
constexpr uint64_t largestReply(const DecodeLimits& limits) { return limits.memoryBytes / 2; }

inline bool replyFits(int width, int height, const DecodeLimits& limits) {
    return width >= 0 && height >= 0 && imageBytes(width, height) <= largestReply(limits);
}
