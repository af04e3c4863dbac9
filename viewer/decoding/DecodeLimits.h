#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// What one decoding may take. Where files are decoded in a process of their
// own (POSIX), a decoder past either bound is stopped and the file refused.
struct DecodeLimits {
    // Memory the decoder may allocate, the read image and its converted copy included.
    size_t memoryBytes;
    // Processor time for a file of any size; a decoder that sleeps or blocks
    // is stopped after three times as long on the clock, not counting the
    // time it was stopped (the shell's Ctrl+Z).
    int cpuSeconds;
    // A larger file takes longer to read: one second more for each whole
    // `fileBytesPerExtraSecond` of it (0: none), `mostCpuSeconds` in all.
    uint64_t fileBytesPerExtraSecond = 0;
    int mostCpuSeconds = 0;
};

// The processor time a file of `fileBytes` may take.
constexpr int cpuSecondsFor(const DecodeLimits& limits, uint64_t fileBytes) {
    if (limits.fileBytesPerExtraSecond == 0) return limits.cpuSeconds;
    const uint64_t extra = fileBytes / limits.fileBytesPerExtraSecond;
    const uint64_t room = static_cast<uint64_t>(std::max(limits.mostCpuSeconds - limits.cpuSeconds, 0));
    return limits.cpuSeconds + static_cast<int>(std::min(extra, room));
}

// The limits of one file: its processor time fixed by its size.
constexpr DecodeLimits limitsForFile(const DecodeLimits& limits, uint64_t fileBytes) {
    return DecodeLimits{limits.memoryBytes, cpuSecondsFor(limits, fileBytes)};
}
