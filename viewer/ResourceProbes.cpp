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
constexpr int kMaxProbedThreads = 32;

// Each thread lives until the prober lets them all go, so that they exist at once.
pthread_mutex_t release = PTHREAD_MUTEX_INITIALIZER;

void* waitForRelease(void*) {
    pthread_mutex_lock(&release);
    pthread_mutex_unlock(&release);
    return nullptr;
}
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
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const int count = processors < 1 ? 1 : processors > kMaxProbedThreads ? kMaxProbedThreads : static_cast<int>(processors);
    // The default attributes, as a library's threads have them: each stack
    // counts against an address-space limit, each thread against a process limit.
    pthread_t threads[kMaxProbedThreads];
    int started = 0;
    int code = 0;
    pthread_mutex_lock(&release);
    while (started < count && (code = pthread_create(&threads[started], nullptr, waitForRelease, nullptr)) == 0) {
        ++started;
    }
    pthread_mutex_unlock(&release);
    while (started > 0) pthread_join(threads[--started], nullptr);
    return code == 0 ? std::string() : std::strerror(code);
}
#endif
