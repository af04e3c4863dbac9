#pragma once

#include <string>

// Whether the process may still make what its libraries need and report no
// reason for when they cannot: the system's reason, or empty when it may.

// `count` more descriptors at once. SDL falls back to a driver that shows
// nothing when it cannot open the display, and says not why.
std::string descriptorProblem(int count);

// As many more threads at once as there are processors (up to 32). Mesa's
// software renderer starts that many when it is made and waits for ever for
// those it could not start; asked for as many again once it has, the system
// refuses some too. (Asked for one, it may have freed enough for that one.)
std::string threadProblem();
