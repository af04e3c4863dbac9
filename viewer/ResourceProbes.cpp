#include "ResourceProbes.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#if defined(_WIN32)
// Windows reaches its display without descriptors of this kind, and its
// renderers make no threads of their own this way.
std::string descriptorProblem(int) { return std::string(); }
std::string threadProblem() { return std::string(); }
#else
namespace {
constexpr int kMaxProbedDescriptors = 16;

void* doNothing(void*) { return nullptr; }
}  // namespace

std::string descriptorProblem(int count) {
    std::string problem;
    int opened[kMaxProbedDescriptors];
    int made = 0;
    for (; made < count && made < kMaxProbedDescriptors; ++made) {
        opened[made] = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (opened[made] < 0) {
            problem = std::strerror(errno);
            break;
        }
    }
    while (made > 0) close(opened[--made]);
    return problem;
}

std::string threadProblem() {
    // The default attributes, as a library's threads have them: the stack's
    // size counts against an address-space limit.
    pthread_t thread;
    const int code = pthread_create(&thread, nullptr, doNothing, nullptr);
    if (code != 0) return std::strerror(code);
    pthread_join(thread, nullptr);
    return std::string();
}
#endif
