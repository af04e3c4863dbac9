#pragma once

#include <cstddef>

// What one decoding may take. Where files are decoded in a process of their
// own (POSIX), a decoder past either bound is stopped and the file refused.
struct DecodeLimits {
    // Memory the decoder may allocate, the read image and its converted copy included.
    size_t memoryBytes;
    // Processor time; a decoder that sleeps or blocks is stopped after three
    // times as long on the clock.
    int cpuSeconds;
};
