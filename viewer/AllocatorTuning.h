#pragma once

#include <cstdint>

// The most malloc arenas the threads share, the main heap among them, and
// the address space each arena past the main heap reserves at most (glibc's
// largest heap on 64-bit systems, 64 MiB; far less on 32-bit ones).
constexpr unsigned kMallocArenas = 4;
constexpr uint64_t kArenaAddressSpace = 64ull << 20;

// Lets the allocator keep and reuse the large blocks that surfaces and
// textures need, instead of mapping fresh memory for each one and paying a
// page fault on every first touch. Call once at start-up; a no-op where the
// C library has no such settings. Bounds the arenas to kMallocArenas.
void tuneAllocatorForLargeImages();
