// Decoding in a child process, the parent's side: it opens the file, starts
// the child (ChildSide.h) on it, reads the reply of WireFormat.h within a
// deadline, reaps the child and tells the user in words why a file was refused.
#include "decoding/ImageDecoding.h"

#include "Constants.h"
#include "decoding/ChildSide.h"
#include "decoding/Orientation.h"
#include "decoding/WireFormat.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {
using Clock = std::chrono::steady_clock;

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

enum class ReadResult { Done, Ended, TimedOut };

struct Received {
    ReadResult read = ReadResult::Ended;
    // Set when everything arrived and made sense: then either the image, or
    // the reason there is none.
    bool complete = false;
    SurfacePtr image;
    // The orientation the image still has.
    int orientation = 1;
    std::string error;
};

enum class Cut { None, TimedOut, Inconsistent };

SurfacePtr refuse(const std::string& reason);
std::string named(const char* path, const std::string& what);
Received receive(int fd, const char* path, const DecodeLimits& limits, Clock::time_point deadline);
ReadResult readAll(int fd, void* data, size_t size, Clock::time_point deadline);
bool endsNow(int fd, Clock::time_point deadline);
int waitFor(pid_t child, Clock::time_point deadline, Cut& cut);
std::string describeEnd(const char* path, int waitStatus, const DecodeLimits& limits, Cut cut);
}  // namespace

SurfacePtr decodeImageFile(const char* path, const DecodeLimits& limits, StreamDecoder decoder) {
    // Non-blocking: opening a FIFO would otherwise wait for a writer for ever.
    Descriptor image{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (image.fd < 0) return refuse("Couldn't open " + std::string(path) + ": " + std::strerror(errno));
    struct stat info {};
    if (fstat(image.fd, &info) != 0 || !S_ISREG(info.st_mode)) return refuse(named(path, " is not a regular file"));
    int ends[2];
    if (pipe(ends) != 0) return refuse(named(path, " could not be decoded: ") + std::strerror(errno));
    Descriptor reply{ends[0]};
    Descriptor childEnd{ends[1]};
    fcntl(reply.fd, F_SETFD, FD_CLOEXEC);
    fcntl(childEnd.fd, F_SETFD, FD_CLOEXEC);

    const auto deadline = Clock::now() + std::chrono::seconds(3 * limits.cpuSeconds);
    const pid_t child = fork();
    if (child < 0) return refuse(named(path, " could not be decoded: ") + std::strerror(errno));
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
        if (!got.image) return refuse(got.error);
        // Null with SDL's error when a turn finds no memory.
        return turnUpright(std::move(got.image), stepsToUpright(got.orientation));
    }
    return refuse(describeEnd(path, waitStatus, limits, cut));
}

namespace {
SurfacePtr refuse(const std::string& reason) {
    SDL_SetError("%s", reason.c_str());
    return nullptr;
}

std::string named(const char* path, const std::string& what) { return std::string(path) + what; }

Received receive(int fd, const char* path, const DecodeLimits& limits, Clock::time_point deadline) {
    Received got;
    ReplyHeader header{};
    got.read = readAll(fd, &header, sizeof header, deadline);
    if (got.read != ReadResult::Done) return got;
    switch (static_cast<Reply>(header.reply)) {
    case Reply::OutOfMemory:
        got.error = named(path, " needs more than " + std::to_string(limits.memoryBytes / kMiB) + " MiB to decode");
        got.complete = header.width == 0;
        return got;
    case Reply::Failed: {
        if (header.width < 0 || header.width > kMaxErrorText) return got;
        std::string text(static_cast<size_t>(header.width), '\0');
        got.read = readAll(fd, &text[0], text.size(), deadline);
        if (got.read != ReadResult::Done) return got;
        got.error = text.empty() ? named(path, " could not be decoded") : text;
        got.complete = true;
        return got;
    }
    case Reply::Image: {
        if (!replyFits(header.width, header.height, limits) || header.orientation < 1 || header.orientation > 8) {
            return got;
        }
        got.orientation = header.orientation;
        SurfacePtr image(
            SDL_CreateRGBSurfaceWithFormat(0, header.width, header.height, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!image) {
            got.error = SDL_GetError();
            got.complete = true;
            return got;
        }
        const size_t rowBytes = static_cast<size_t>(header.width) * 4;
        for (int y = 0; y < header.height; ++y) {
            got.read = readAll(fd, static_cast<char*>(image->pixels) + static_cast<size_t>(y) * image->pitch,
                               rowBytes, deadline);
            if (got.read != ReadResult::Done) return got;
        }
        got.image = std::move(image);
        got.complete = true;
        return got;
    }
    }
    return got;
}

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

// The rest of the pipe must be empty: the child closes it by ending.
bool endsNow(int fd, Clock::time_point deadline) {
    char extra = 0;
    return readAll(fd, &extra, 1, deadline) == ReadResult::Ended;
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
}  // namespace
