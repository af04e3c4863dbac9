#pragma once

// Takes every right the decoding process does not need away from it, for
// good: from now on it may read, write and seek the descriptors it has open,
// map and unmap memory (never executable, and shared only of `pixelObject`),
// size and seal `pixelObject` (SharedPixels.h; -1: none), and exit. Opening a
// file, making a socket or a process, or any other system call kills it with
// SIGSYS. Returns false when the filter could not be installed. Where the
// system has no such filter (POSIX systems other than Linux, a kernel without
// seccomp, a process under valgrind, which does not pass the call on) nothing
// changes, the result is true, and `decoderSandboxAvailable` says so.
bool enterDecoderSandbox(int pixelObject);

bool decoderSandboxAvailable();
