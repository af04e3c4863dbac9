#pragma once

#include <string>

// Whether the process may still make what its libraries need and report no
// reason for when they cannot: the system's reason, or empty when it may.

// `count` more descriptors at once. SDL falls back to a driver that shows
// nothing when it cannot open the display, and says not why.
std::string descriptorProblem(int count);

// One more thread. Mesa's software renderer waits for ever for threads it
// could not start.
std::string threadProblem();
