// Termination on POSIX systems. A handler may run at any point of the main
// thread (SDL's and Mesa's own threads keep these signals blocked), so it does
// only what is async-signal-safe: kill, waitpid, fstatat, unlinkat, write,
// then the signal's own default action. What it cleans is kept in lock-free
// atomics and a fixed buffer that is complete before it is armed.
#include "Termination.h"
#include "TerminationPosix.h"

#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>

struct _XDisplay;

namespace {
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A decoder killed with SIGKILL is gone within milliseconds; one stuck in the
// kernel is left to the system rather than holding up the end.
constexpr int kReapAttempts = 200;
constexpr long kReapIntervalNs = 1000000;
constexpr char kLostDisplayLine[] = "Display error: Lost the connection to the X server\n";

struct Temporary {
    int directory;
    char name[NAME_MAX + 1];
    uint64_t device;
    uint64_t inode;
};

std::atomic<pid_t> decoder{-1};
std::atomic<bool> temporaryArmed{false};
Temporary temporary{};
// This process: a child that finds another parent has lost it already.
pid_t programPid = -1;

static_assert(std::atomic<pid_t>::is_always_lock_free, "pid atomics must be usable in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free, "flag atomics must be usable in a signal handler");

void cleanUp();
void stopDecoder();
void removeTemporary();
extern "C" void endBySignal(int sig);
extern "C" void inForkedChild();
extern "C" int endOnIoError(_XDisplay*);
}  // namespace

void installTerminationHandlers() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    programPid = getpid();
    for (const int sig : kSignals) {
        struct sigaction before = {};
        // A signal ignored from the start stays ignored (nohup's SIGHUP).
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        // Reset and not blocked in its handler: raising the signal again ends
        // the program with its default action. The other two wait meanwhile.
        struct sigaction action = {};
        action.sa_handler = endBySignal;
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) {
            if (other != sig) sigaddset(&action.sa_mask, other);
        }
        sigaction(sig, &action, nullptr);
    }
    pthread_atfork(nullptr, nullptr, inForkedChild);
}

void endOnLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL loads libX11 itself, privately: it is found by name among what is
    // loaded, never loaded here.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using IoErrorHandler = int (*)(_XDisplay*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    if (const auto set = reinterpret_cast<SetIoErrorHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(endOnIoError);
    dlclose(x11);
}

void setDecoderToStop(pid_t child) { decoder.store(child); }

void setTemporaryToRemove(int directoryFd, const char* name, uint64_t device, uint64_t inode) {
    temporaryArmed.store(false);
    const size_t length = std::strlen(name);
    if (length >= sizeof temporary.name) return;
    temporary.directory = directoryFd;
    std::memcpy(temporary.name, name, length + 1);
    temporary.device = device;
    temporary.inode = inode;
    temporaryArmed.store(true);
}

void clearTemporaryToRemove() { temporaryArmed.store(false); }

TerminationDeferred::TerminationDeferred() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : kSignals) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

TerminationDeferred::~TerminationDeferred() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

namespace {
void cleanUp() {
    stopDecoder();
    removeTemporary();
}

void stopDecoder() {
    const pid_t child = decoder.exchange(-1);
    if (child <= 0) return;
    kill(child, SIGKILL);
    const timespec interval{0, kReapIntervalNs};
    for (int attempt = 0; attempt < kReapAttempts; ++attempt) {
        const pid_t done = waitpid(child, nullptr, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) return;
        nanosleep(&interval, nullptr);
    }
}

// Only while the name still refers to the file the save made.
void removeTemporary() {
    if (!temporaryArmed.exchange(false)) return;
    struct stat named;
    if (fstatat(temporary.directory, temporary.name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<uint64_t>(named.st_dev) == temporary.device &&
        static_cast<uint64_t>(named.st_ino) == temporary.inode) {
        unlinkat(temporary.directory, temporary.name, 0);
    }
}

extern "C" void endBySignal(int sig) {
    cleanUp();
    raise(sig);
    _exit(128 + sig);
}

// Every child of the program (the decoder, SDL's message box, a helper SDL
// runs) is the program's only: it cleans nothing of the program's, takes the
// signals' default actions, and on Linux ends with the program even when that
// is killed outright.
extern "C" void inForkedChild() {
    decoder.store(-1);
    temporaryArmed.store(false);
    for (const int sig : kSignals) {
        struct sigaction before = {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == endBySignal) signal(sig, SIG_DFL);
    }
#if defined(__linux__)
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != programPid) _exit(1);
#endif
    programPid = getpid();
}

// Xlib calls this once the server has gone and ends the process should it
// return; the display cannot show a box any more.
extern "C" int endOnIoError(_XDisplay*) {
    cleanUp();
    const ssize_t written = write(STDERR_FILENO, kLostDisplayLine, sizeof kLostDisplayLine - 1);
    static_cast<void>(written);
    _exit(255);
}
}  // namespace
