#pragma once

// Reads the figures MemoryBudget.h works on from the system.

#include "MemoryBudget.h"

// The machine's memory, the control group's limits (Linux), RLIMIT_AS and
// RLIMIT_DATA, and the address space itself in a 32-bit process.
MemoryLimits readMemoryLimits();

// The program's size now, from /proc/self/status; where that cannot be read,
// sizes typical of the program with its renderer loaded.
MemoryUse readMemoryUse();

// The stack glibc gives a thread the program starts: RLIMIT_STACK's soft
// limit, or, with none, 8 MiB, the most any of its architectures defaults to.
uint64_t threadStackBytes();
