// Decoding in a child process: SDL_image runs there within memory and time
// limits and, on Linux, without the right to open anything, so that a hostile
// file can crash, hang or bloat only that process. The pixels come back
// through a pipe, and the parent trusts nothing it receives.
#if !defined(_WIN32)
#include "decoding/ImageDecoding.h"

#include "decoding/Sandbox.h"
#include "decoding/SdlMemoryLimit.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KELVOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVOR_ADDRESS_SANITIZER 1
#endif
#endif

namespace {
using Clock = std::chrono::steady_clock;

// What the child sends: this header, then the error text or the image's rows.
enum class Reply : uint32_t { Image = 1, Failed = 2, OutOfMemory = 3 };
struct ReplyHeader {
    uint32_t reply;
    // Image: its size; Failed: the text's length in `width`.
    int32_t width;
    int32_t height;
};
constexpr int32_t kMaxErrorText = 1024;

// How the child's own ending is told apart from a crash.
constexpr int kExitSandboxRefused = 3;

constexpr size_t kMiB = size_t{1} << 20;

std::string named(const char* path, const std::string& what) { return std::string(path) + what; }

// The viewer's copy of the image and the child's, while it is sent, exist at
// once: each may take half the limit, so that both stay within it together.
bool replyFits(int width, int height, const DecodeLimits& limits) {
    return width >= 0 && height >= 0 &&
           uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= limits.memoryBytes / 2;
}

// ---- In the child: only what is safe after fork, then the decoder.

bool writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return true;
}

[[noreturn]] void replyAndExit(int fd, Reply reply, const char* text = "") {
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(kMaxErrorText));
    const ReplyHeader header{static_cast<uint32_t>(reply), static_cast<int32_t>(length), 0};
    writeAll(fd, &header, sizeof header);
    writeAll(fd, text, length);
    _exit(0);
}

// The image is freed before the end, so that a leak check at exit (valgrind's
// follows the child) finds nothing held.
[[noreturn]] void replyImageAndExit(int fd, SurfacePtr image) {
    const ReplyHeader header{static_cast<uint32_t>(Reply::Image), image->w, image->h};
    bool sent = writeAll(fd, &header, sizeof header);
    const size_t rowBytes = static_cast<size_t>(image->w) * 4;
    for (int y = 0; sent && y < image->h; ++y) {
        sent = writeAll(fd, static_cast<const char*>(image->pixels) + static_cast<size_t>(y) * image->pitch, rowBytes);
    }
    image.reset();
    _exit(sent ? 0 : 1);
}

void closeRange(int first, int last) {
    if (first > last) return;
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
#endif
    const long open = sysconf(_SC_OPEN_MAX);
    const int end = std::min(last, open > 0 && open < 65536 ? static_cast<int>(open) : 65536);
    for (int fd = first; fd <= end; ++fd) close(fd);
}

// The kept descriptors may have any numbers, 0 and 1 included, in a viewer
// started with its standard descriptors closed.
void closeOtherDescriptors(int keepA, int keepB) {
    // Standard error stays for the sanitizers' reports, unless it is a socket:
    // in a viewer started without standard error, the display's connection
    // takes its number.
    struct stat error {};
    const bool keepError = fstat(2, &error) == 0 && !S_ISSOCK(error.st_mode);
    int keep[] = {keepA, keepB, keepError ? 2 : keepA};
    std::sort(std::begin(keep), std::end(keep));
    int first = 0;
    for (const int fd : keep) {
        closeRange(first, fd - 1);
        first = std::max(first, fd + 1);
    }
    closeRange(first, INT_MAX);
}

void limitResources(const DecodeLimits& limits) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // SIGXCPU at the limit, SIGKILL a second later should it be caught.
    const rlim_t seconds = static_cast<rlim_t>(limits.cpuSeconds);
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#if !defined(KELVOR_ADDRESS_SANITIZER) && defined(__linux__)
    // What the libraries allocate without SDL: a bound on the whole address
    // space, above what the process has mapped already. AddressSanitizer
    // reserves terabytes of shadow memory, so there only SDL's count holds.
    // The slack: the libraries' own buffers (zlib, libjpeg's tables) and the stack.
    constexpr size_t kAddressSpaceSlack = 256 * kMiB;
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages > 0) {
        const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                             limits.memoryBytes + kAddressSpaceSlack;
        const rlimit space{bytes, bytes};
        setrlimit(RLIMIT_AS, &space);
    }
#endif
}

// Everything SDL needs for a conversion is set up before the sandbox: it
// reads the processor's features on first use.
void warmUpConversion() {
    SurfacePtr pixel(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 24, SDL_PIXELFORMAT_RGB24));
    if (pixel) SurfacePtr(SDL_ConvertSurfaceFormat(pixel.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

[[noreturn]] void runDecoder(int imageFd, int replyFd, const char* path, const DecodeLimits& limits,
                             StreamDecoder decoder) {
#if defined(__linux__)
    // The decoder must not outlive a viewer that was killed while it waited.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // A fault ends the process at once, as the signal it is: no handler of
    // the viewer's (SDL's quit signals, a sanitizer's report) runs here.
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGSYS, SIGINT, SIGTERM, SIGPIPE}) {
        signal(sig, SIG_DFL);
    }
    closeOtherDescriptors(imageFd, replyFd);
    limitResources(limits);
    warmUpConversion();
    FILE* file = fdopen(imageFd, "rb");
    SDL_RWops* stream = file ? SDL_RWFromFP(file, SDL_TRUE) : nullptr;
    limitSdlMemory(limits.memoryBytes);
    if (!enterDecoderSandbox()) _exit(kExitSandboxRefused);

    // Some loaders fail without a word: the text is then the parent's own.
    SDL_ClearError();
    SurfacePtr loaded(decoder(stream, path));
    if (sdlMemoryLimitReached()) replyAndExit(replyFd, Reply::OutOfMemory);
    if (!loaded) replyAndExit(replyFd, Reply::Failed, SDL_GetError());
    if (!replyFits(loaded->w, loaded->h, limits)) replyAndExit(replyFd, Reply::OutOfMemory);
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (sdlMemoryLimitReached()) replyAndExit(replyFd, Reply::OutOfMemory);
    if (!image) replyAndExit(replyFd, Reply::Failed, SDL_GetError());
    loaded.reset();
    replyImageAndExit(replyFd, std::move(image));
}

// ---- In the parent.

enum class ReadResult { Done, Ended, TimedOut };

// Reads exactly `size` bytes unless the pipe ends or the deadline passes.
ReadResult readAll(int fd, void* data, size_t size, Clock::time_point deadline) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ReadResult::TimedOut;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (polled < 0 && errno != EINTR) return ReadResult::Ended;
        if (polled <= 0) continue;
        const ssize_t done = read(fd, bytes, size);
        if (done < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (done <= 0) return ReadResult::Ended;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
    return ReadResult::Done;
}

struct Received {
    ReadResult read = ReadResult::Ended;
    // Set when everything arrived and made sense.
    bool complete = false;
    DecodedImage result;
};

Received receive(int fd, const char* path, const DecodeLimits& limits, Clock::time_point deadline) {
    Received got;
    ReplyHeader header{};
    got.read = readAll(fd, &header, sizeof header, deadline);
    if (got.read != ReadResult::Done) return got;
    switch (static_cast<Reply>(header.reply)) {
    case Reply::OutOfMemory:
        got.result.error = named(path, " needs more than " + std::to_string(limits.memoryBytes / kMiB) + " MiB to decode");
        got.complete = header.width == 0;
        return got;
    case Reply::Failed: {
        if (header.width < 0 || header.width > kMaxErrorText) return got;
        std::string text(static_cast<size_t>(header.width), '\0');
        got.read = readAll(fd, &text[0], text.size(), deadline);
        if (got.read != ReadResult::Done) return got;
        got.result.error = text.empty() ? named(path, " could not be decoded") : text;
        got.complete = true;
        return got;
    }
    case Reply::Image: {
        if (!replyFits(header.width, header.height, limits)) return got;
        SurfacePtr image(
            SDL_CreateRGBSurfaceWithFormat(0, header.width, header.height, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!image) {
            got.result.error = SDL_GetError();
            got.complete = true;
            return got;
        }
        const size_t rowBytes = static_cast<size_t>(header.width) * 4;
        for (int y = 0; y < header.height; ++y) {
            got.read = readAll(fd, static_cast<char*>(image->pixels) + static_cast<size_t>(y) * image->pitch,
                               rowBytes, deadline);
            if (got.read != ReadResult::Done) return got;
        }
        got.result.image = std::move(image);
        got.complete = true;
        return got;
    }
    }
    return got;
}

// The rest of the pipe must be empty: the child closes it by ending.
bool endsNow(int fd, Clock::time_point deadline) {
    char extra = 0;
    return readAll(fd, &extra, 1, deadline) == ReadResult::Ended;
}

enum class Cut { None, TimedOut, Inconsistent };

std::string describeEnd(const char* path, int waitStatus, const DecodeLimits& limits, Cut cut) {
    const std::string tooLong = named(path, " took longer than " + std::to_string(limits.cpuSeconds) + " s to decode");
    const std::string prefix = named(path, " could not be decoded: the decoder ");
    if (cut == Cut::TimedOut) return tooLong;
    if (cut == Cut::Inconsistent) return prefix + "sent back inconsistent data";
    if (WIFSIGNALED(waitStatus)) {
        const int sig = WTERMSIG(waitStatus);
        if (sig == SIGXCPU) return tooLong;
        if (sig == SIGSYS) return prefix + "made a forbidden system call";
        return prefix + "crashed (signal " + std::to_string(sig) + ")";
    }
    if (WEXITSTATUS(waitStatus) == kExitSandboxRefused) return prefix + "could not be isolated";
    if (WEXITSTATUS(waitStatus) != 0) return prefix + "failed (exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
    return prefix + "sent back inconsistent data";
}

// Waits for the child's end; past the deadline it is killed, and `cut` says so.
int waitFor(pid_t child, Clock::time_point deadline, Cut& cut) {
    int waitStatus = 0;
    for (;;) {
        const pid_t done = waitpid(child, &waitStatus, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return waitStatus;
        if (Clock::now() >= deadline) {
            cut = Cut::TimedOut;
            kill(child, SIGKILL);
            while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
            }
            return waitStatus;
        }
        usleep(1000);
    }
}

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};
}  // namespace

DecodedImage decodeImageFile(const char* path, const DecodeLimits& limits, StreamDecoder decoder) {
    DecodedImage failed;
    // Non-blocking: opening a FIFO would otherwise wait for a writer for ever.
    Descriptor image{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (image.fd < 0) {
        failed.error = "Couldn't open " + std::string(path) + ": " + std::strerror(errno);
        return failed;
    }
    struct stat info {};
    if (fstat(image.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failed.error = named(path, " is not a regular file");
        return failed;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        failed.error = named(path, " could not be decoded: ") + std::strerror(errno);
        return failed;
    }
    Descriptor reply{ends[0]};
    Descriptor childEnd{ends[1]};
    fcntl(reply.fd, F_SETFD, FD_CLOEXEC);
    fcntl(childEnd.fd, F_SETFD, FD_CLOEXEC);

    const auto deadline = Clock::now() + std::chrono::seconds(3 * limits.cpuSeconds);
    const pid_t child = fork();
    if (child < 0) {
        failed.error = named(path, " could not be decoded: ") + std::strerror(errno);
        return failed;
    }
    if (child == 0) runDecoder(image.fd, childEnd.fd, path, limits, decoder);
    close(childEnd.fd);
    childEnd.fd = -1;

    Received got = receive(reply.fd, path, limits, deadline);
    Cut cut = Cut::None;
    if (got.read == ReadResult::TimedOut) {
        cut = Cut::TimedOut;
    } else if (got.read == ReadResult::Done && !(got.complete && endsNow(reply.fd, deadline))) {
        cut = Cut::Inconsistent;
    }
    if (cut != Cut::None) kill(child, SIGKILL);
    const int waitStatus = waitFor(child, deadline, cut);
    if (cut == Cut::None && got.complete && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) {
        return std::move(got.result);
    }
    failed.error = describeEnd(path, waitStatus, limits, cut);
    return failed;
}
#endif
