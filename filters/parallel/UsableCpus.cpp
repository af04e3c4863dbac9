#include "parallel/UsableCpus.h"

#include <algorithm>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>

#include <fstream>
#include <sstream>
#include <string>
#endif

namespace {
#ifdef __linux__
// The CPUs the quota of the group at `directory` pays for, rounded up, or 0
// when the group sets no quota (or the file cannot be read).
unsigned quotaCpus(const std::string& directory) {
    std::ifstream file(directory + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (!(file >> quota >> period) || quota == "max" || period <= 0) return 0;
    long long microseconds = 0;
    std::istringstream number(quota);
    if (!(number >> microseconds) || microseconds <= 0) return 0;
    return static_cast<unsigned>(std::max(1LL, (microseconds + period - 1) / period));
}

// The smallest quota on the way from the process's cgroup v2 up to the root,
// or 0 when there is none.
unsigned cgroupCpus() {
    std::ifstream membership("/proc/self/cgroup");
    std::string line;
    std::string group;
    while (std::getline(membership, line)) {
        if (line.rfind("0::", 0) == 0) group = line.substr(3);
    }
    if (group.empty() || group[0] != '/') return 0;
    unsigned cpus = 0;
    for (;;) {
        const unsigned limit = quotaCpus("/sys/fs/cgroup" + group);
        if (limit != 0) cpus = cpus == 0 ? limit : std::min(cpus, limit);
        if (group == "/" || group.empty()) break;
        const size_t slash = group.find_last_of('/');
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
    return cpus;
}

unsigned affinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::thread::hardware_concurrency();
    return static_cast<unsigned>(CPU_COUNT(&set));
}
#endif
}  // namespace

unsigned usableCpus() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++cpus;
    } else {
        cpus = std::thread::hardware_concurrency();
    }
#elif defined(__linux__)
    unsigned cpus = affinityCpus();
    const unsigned quota = cgroupCpus();
    if (quota != 0) cpus = std::min(cpus, quota);
#else
    unsigned cpus = std::thread::hardware_concurrency();
#endif
    return std::max(1u, cpus);
}
