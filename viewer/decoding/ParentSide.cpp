// Decoding in a child process, the parent's side: it opens the file and starts
// the child (ChildSide.h) on it; later it reads the reply of WireFormat.h
// within a deadline, takes the pixels from the shared object (SharedPixels.h)
// or the pipe, reaps the child and tells the user in words why a file was
// refused.
#include "decoding/ImageDecoding.h"

#include "Constants.h"
#include "TerminationPosix.h"
#include "decoding/ChildSide.h"
#include "decoding/DecodeDeadline.h"
#include "decoding/Orientation.h"
#include "decoding/SharedPixels.h"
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
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {
using Clock = DecodeDeadline::Clock;

// The deadline of one decoding child, kept up to date from its stops and continues.
struct Watch {
    pid_t child;
    DecodeDeadline deadline;
    // After a wait of at most `asked`.
    void look(Clock::duration asked);
};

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
std::string launch(StartedDecode::Pending& pending, const char* path, const DecodeLimits& anyFile,
                   StreamDecoder decoder);
Received receive(int fd, int pixelObject, const char* path, const DecodeLimits& limits, Watch& watch);
ReadResult readAll(int fd, void* data, size_t size, Watch& watch);
bool endsNow(int fd, Watch& watch);
int waitFor(Watch& watch, Cut& cut);
int killAndReap(pid_t child);
std::string describeEnd(const char* path, int waitStatus, const DecodeLimits& limits, Cut cut);
}  // namespace

struct StartedDecode::Pending {
    std::string path;
    DecodeLimits limits{};
    // Why the file was refused before a child could start.
    std::string refused;
    Descriptor reply;
    // The object the child puts the pixels into; -1: they come through the pipe.
    Descriptor pixels;
    // The running child, until it is reaped.
    std::optional<Watch> watch;

    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (!watch) return;
        killAndReap(watch->child);
        setDecoderToStop(-1);
    }
};

StartedDecode::StartedDecode(std::unique_ptr<Pending> pending) : pending_(std::move(pending)) {}
StartedDecode::StartedDecode(StartedDecode&&) noexcept = default;
StartedDecode& StartedDecode::operator=(StartedDecode&&) noexcept = default;
StartedDecode::~StartedDecode() = default;

StartedDecode startDecode(const char* path, const DecodeLimits& anyFile, StreamDecoder decoder) {
    auto pending = std::make_unique<StartedDecode::Pending>();
    pending->path = path;
    pending->refused = launch(*pending, path, anyFile, decoder);
    return StartedDecode(std::move(pending));
}

SurfacePtr finishDecode(StartedDecode started) {
    StartedDecode::Pending& pending = *started.pending_;
    if (!pending.watch) return refuse(pending.refused);
    Watch& watch = *pending.watch;
    const char* path = pending.path.c_str();
    const DecodeLimits& limits = pending.limits;
    Received got = receive(pending.reply.fd, pending.pixels.fd, path, limits, watch);
    Cut cut = Cut::None;
    if (got.read == ReadResult::TimedOut) {
        cut = Cut::TimedOut;
    } else if (got.read == ReadResult::Done && !(got.complete && endsNow(pending.reply.fd, watch))) {
        cut = Cut::Inconsistent;
    }
    if (cut != Cut::None) kill(watch.child, SIGKILL);
    const int waitStatus = waitFor(watch, cut);
    pending.watch.reset();
    setDecoderToStop(-1);
    if (cut == Cut::None && got.complete && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0) {
        if (!got.image) return refuse(got.error);
        // Null with SDL's error when a turn finds no memory.
        return turnUpright(std::move(got.image), stepsToUpright(got.orientation));
    }
    return refuse(describeEnd(path, waitStatus, limits, cut));
}

namespace {
void Watch::look(Clock::duration asked) {
    const int savedErrno = errno;
    DecodeDeadline::Seen seen = DecodeDeadline::Seen::Nothing;
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WCONTINUED | WNOHANG) == 0 && info.si_pid == child) {
        seen = info.si_code == CLD_CONTINUED ? DecodeDeadline::Seen::Continued : DecodeDeadline::Seen::Stopped;
        info = siginfo_t{};
    }
    deadline.advance(Clock::now(), asked, seen);
    errno = savedErrno;
}

SurfacePtr refuse(const std::string& reason) {
    SDL_SetError("%s", reason.c_str());
    return nullptr;
}

std::string named(const char* path, const std::string& what) { return std::string(path) + what; }

// Opens the file and starts its child, which `pending` then holds; or the
// reason the file is refused.
std::string launch(StartedDecode::Pending& pending, const char* path, const DecodeLimits& anyFile,
                   StreamDecoder decoder) {
    // Non-blocking: opening a FIFO would otherwise wait for a writer for ever.
    Descriptor image{open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (image.fd < 0) return "Couldn't open " + std::string(path) + ": " + std::strerror(errno);
    struct stat info {};
    if (fstat(image.fd, &info) != 0 || !S_ISREG(info.st_mode)) return named(path, " is not a regular file");
    pending.limits = limitsForFile(anyFile, static_cast<uint64_t>(info.st_size));
    int ends[2];
    if (pipe(ends) != 0) return named(path, " could not be decoded: ") + std::strerror(errno);
    pending.reply.fd = ends[0];
    Descriptor childEnd{ends[1]};
    fcntl(pending.reply.fd, F_SETFD, FD_CLOEXEC);
    fcntl(childEnd.fd, F_SETFD, FD_CLOEXEC);
    pending.pixels.fd = createPixelObject(static_cast<size_t>(largestReply(pending.limits)));

    const pid_t child = fork();
    if (child < 0) return named(path, " could not be decoded: ") + std::strerror(errno);
    if (child == 0) runDecoder(image.fd, childEnd.fd, pending.pixels.fd, path, pending.limits, decoder);
    setDecoderToStop(child);
    pending.watch = Watch{child, DecodeDeadline(Clock::now(), std::chrono::seconds(3 * pending.limits.cpuSeconds))};
    return {};
}

Received receive(int fd, int pixelObject, const char* path, const DecodeLimits& limits, Watch& watch) {
    Received got;
    ReplyHeader header{};
    got.read = readAll(fd, &header, sizeof header, watch);
    if (got.read != ReadResult::Done) return got;
    switch (static_cast<Reply>(header.reply)) {
    case Reply::OutOfMemory:
        got.error = named(path, " needs more than " + std::to_string(limits.memoryBytes / kMiB) + " MiB to decode");
        got.complete = header.width == 0;
        return got;
    case Reply::Failed: {
        if (header.width < 0 || header.width > kMaxErrorText) return got;
        std::string text(static_cast<size_t>(header.width), '\0');
        got.read = readAll(fd, &text[0], text.size(), watch);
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
        if (pixelObject >= 0) {
            TakenPixels taken = takePixels(pixelObject, header.width, header.height);
            if (!taken.consistent) return got;
            if (!taken.image) got.error = SDL_GetError();
            got.image = std::move(taken.image);
            got.complete = true;
            return got;
        }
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
                               rowBytes, watch);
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
ReadResult readAll(int fd, void* data, size_t size, Watch& watch) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (watch.deadline.passed()) return ReadResult::TimedOut;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(watch.deadline.nextWait(std::chrono::seconds(1)));
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(wait.count()));
        watch.look(wait);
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
bool endsNow(int fd, Watch& watch) {
    char extra = 0;
    return readAll(fd, &extra, 1, watch) == ReadResult::Ended;
}

// Waits for the child's end; past the deadline it is killed, and `cut` says so.
int waitFor(Watch& watch, Cut& cut) {
    constexpr std::chrono::milliseconds kPause{1};
    int waitStatus = 0;
    for (;;) {
        const pid_t done = waitpid(watch.child, &waitStatus, WNOHANG);
        if (done == watch.child || (done < 0 && errno != EINTR)) return waitStatus;
        if (watch.deadline.passed()) {
            cut = Cut::TimedOut;
            return killAndReap(watch.child);
        }
        usleep(static_cast<useconds_t>(std::chrono::microseconds(kPause).count()));
        watch.look(kPause);
    }
}

int killAndReap(pid_t child) {
    kill(child, SIGKILL);
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    return waitStatus;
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
