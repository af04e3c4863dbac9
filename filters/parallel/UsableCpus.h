#pragma once

// How many CPUs this process may keep busy at once: the CPUs its affinity
// mask allows, fewer when a cgroup v2 CPU quota (cpu.max) of its own or of an
// enclosing group gives it less time than that; at least 1.
unsigned usableCpus();
