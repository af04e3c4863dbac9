#pragma once

// Lets the allocator keep and reuse the large blocks that surfaces and
// textures need, instead of mapping fresh memory for each one and paying a
// page fault on every first touch. Call once at start-up; a no-op where the
// C library has no such settings.
void tuneAllocatorForLargeImages();
