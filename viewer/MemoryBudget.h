#pragma once

// How much the history may hold: what is left of the memory the program may
// really use once its own size and the working copies of one command are
// counted. Pure arithmetic; SystemMemory.h reads the figures.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint64_t kNoMemoryLimit = UINT64_MAX;

// The limits on the program's memory, in bytes; kNoMemoryLimit where there is none.
struct MemoryLimits {
    // The machine's memory, of which the program takes a share only.
    uint64_t physical = kNoMemoryLimit;
    // The lowest memory.max or memory.high (cgroup v2), or limit_in_bytes
    // (v1), of the program's control group and its ancestors.
    uint64_t controlGroup = kNoMemoryLimit;
    // RLIMIT_AS and RLIMIT_DATA.
    uint64_t addressSpace = kNoMemoryLimit;
    uint64_t dataSegment = kNoMemoryLimit;
};

// What the program uses of each, in bytes, images aside: resident memory
// counts against the machine's share and the control group, mapped memory
// against RLIMIT_AS, private writable memory against RLIMIT_DATA.
struct MemoryUse {
    uint64_t resident = 0;
    uint64_t addressSpace = 0;
    uint64_t data = 0;
};

// The images one command holds at once besides the history: the shown copy
// an undo made, the filter's result, its converted copy, the old and the new
// texture (the renderer's own pixels: the software renderer and Mesa's
// software rasteriser keep them in memory), and three for what the
// allocator and the GL driver keep of the images freed before (blocks of
// slightly different sizes do not fit each other's holes).
constexpr uint64_t kWorkingCopies = 9;
// The whole program takes at most this part of the machine's memory.
constexpr uint64_t kPhysicalShare = 4;
// Growth of the program's own size after start-up (heap padding, the
// threads' arenas and stacks, the codec's buffers while saving), by limit.
constexpr uint64_t kResidentReserve = 64ull << 20;
constexpr uint64_t kAddressSpaceReserve = 512ull << 20;
constexpr uint64_t kDataReserve = 256ull << 20;

// What each of the PNG encoder's helpers holds while saving: a strip's
// deflate output (1 MiB and a little), four finished strips waiting for the
// writer, the deflate state (256 KiB) and a filtered row.
constexpr uint64_t kStripWorkingBytes = 6ull << 20;

// The address space (private and writable, so data too) of the threads
// started after start-up, which the program's size then does not show: the
// filter pool's workers and the PNG encoder's helpers, one of each a usable
// processor, each with a stack of `stackBytes` and the helpers with their
// strips, and the allocator's arenas they share.
uint64_t laterThreadsAddressSpace(unsigned processors, uint64_t stackBytes);

// The bytes of a w x h image as the program holds it: ARGB8888, 4 * w a row.
constexpr uint64_t imageBytes(int w, int h) {
    return uint64_t{4} * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

// The history's budget for images of `imageBytes` each: the smallest room
// left under any limit, less the working copies; never less than two images,
// the loaded and the current one, which the history always keeps. SIZE_MAX
// when nothing limits the program.
size_t historyBudget(const MemoryLimits& limits, const MemoryUse& used, uint64_t imageBytes);

// A limit as the kernel writes it: a number of bytes, or "max" for none.
// Anything else counts as no limit.
uint64_t parseMemoryLimit(const std::string& text);

// SDL's texts for a failed allocation ("Out of memory", a GL driver's
// GL_OUT_OF_MEMORY): the failures that room in the history can mend.
bool isOutOfMemoryText(const char* text);
