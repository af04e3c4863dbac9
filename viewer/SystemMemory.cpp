#include "SystemMemory.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace {
// Where the program's size cannot be read: its size with the OpenGL renderer
// and the threads of Mesa's software rasteriser, with room to spare.
constexpr MemoryUse kTypicalUse{256ull << 20, 3072ull << 20, 3072ull << 20};
constexpr uint64_t kDefaultThreadStack = 8ull << 20;

#if defined(__linux__)
uint64_t controlGroupLimit();
#endif
#if !defined(_WIN32)
uint64_t resourceLimit(int resource);
#endif
}  // namespace

MemoryLimits readMemoryLimits() {
    MemoryLimits limits;
    const int ramMiB = SDL_GetSystemRAM();
    if (ramMiB > 0) limits.physical = static_cast<uint64_t>(ramMiB) << 20;
#if defined(__linux__)
    limits.controlGroup = controlGroupLimit();
#endif
#if !defined(_WIN32)
    limits.addressSpace = resourceLimit(RLIMIT_AS);
    limits.dataSegment = resourceLimit(RLIMIT_DATA);
#endif
    // A 32-bit process has no more address space than its pointers reach.
    limits.addressSpace = std::min<uint64_t>(limits.addressSpace, UINTPTR_MAX);
    return limits;
}

uint64_t threadStackBytes() {
    uint64_t stack = kNoMemoryLimit;
#if !defined(_WIN32)
    stack = resourceLimit(RLIMIT_STACK);
#endif
    return stack == kNoMemoryLimit ? kDefaultThreadStack : stack;
}

MemoryUse readMemoryUse() {
    // Lines such as "VmRSS:    123456 kB".
    std::ifstream status("/proc/self/status");
    MemoryUse use;
    int found = 0;
    for (std::string line; std::getline(status, line);) {
        uint64_t* field = line.rfind("VmRSS:", 0) == 0    ? &use.resident
                          : line.rfind("VmSize:", 0) == 0 ? &use.addressSpace
                          : line.rfind("VmData:", 0) == 0 ? &use.data
                                                          : nullptr;
        if (!field) continue;
        std::istringstream value(line.substr(line.find(':') + 1));
        uint64_t kib = 0;
        if (value >> kib) {
            *field = kib << 10;
            ++found;
        }
    }
    return found == 3 ? use : kTypicalUse;
}

namespace {
#if defined(__linux__)
std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return file ? line : std::string();
}

// The lowest of `files` in the group at `path` under `mount` and in each of
// its ancestors up to the mount's root: a parent's limit binds its children too. A group the program
// cannot see under the mount (another cgroup namespace) counts from the
// mount's root, which is then the namespace's own group.
uint64_t lowestOnTheWayUp(const std::string& mount, std::string path, std::initializer_list<const char*> files) {
    uint64_t lowest = kNoMemoryLimit;
    for (;;) {
        for (const char* name : files) {
            const std::string text = firstLine(mount + path + "/" + name);
            if (!text.empty()) lowest = std::min(lowest, parseMemoryLimit(text));
        }
        if (path.empty()) return lowest;
        const size_t slash = path.find_last_of('/');
        path.erase(slash == std::string::npos ? 0 : slash);
    }
}

// /proc/self/cgroup has "0::/path" for the unified hierarchy (v2) and
// "N:memory:/path" for v1's memory controller.
uint64_t controlGroupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string v2Path, v1Path;
    for (std::string line; std::getline(groups, line);) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path == "/") path.clear();
        if (line.compare(0, first, "0") == 0 && controllers.empty()) v2Path = path;
        if (("," + controllers + ",").find(",memory,") != std::string::npos) v1Path = path;
    }
    return std::min(lowestOnTheWayUp("/sys/fs/cgroup", v2Path, {"memory.max", "memory.high"}),
                    lowestOnTheWayUp("/sys/fs/cgroup/memory", v1Path, {"memory.limit_in_bytes"}));
}
#endif

#if !defined(_WIN32)
uint64_t resourceLimit(int resource) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoMemoryLimit;
    return static_cast<uint64_t>(limit.rlim_cur);
}
#endif
}  // namespace
