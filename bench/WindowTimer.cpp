// kelvor-window-timer: how long a program takes from its start to its first
// window on the X display: until the window is mapped, and until something is
// first drawn into it. The program is then ended with SIGTERM.
//
//   kelvor-window-timer [--timeout SECONDS] -- COMMAND [ARGUMENT...]
//
// Prints one line, "mapped MS drawn MS", in milliseconds from just before the
// program is started ("-" for a window that stayed empty for 10 s). Meant for
// a display on which nothing else runs and no window manager reparents
// windows (scripts/bench-first-frame.sh starts one).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace {
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kEndGrace{5000};
// How long a mapped window may stay empty.
constexpr std::chrono::milliseconds kDrawWait{10000};

struct Options {
    std::chrono::seconds timeout{60};
    char** command = nullptr;
};

bool parse(int argc, char** argv, Options& options) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long seconds = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || seconds < 1 || seconds > 3600) return false;
            options.timeout = std::chrono::seconds(seconds);
        } else {
            return false;
        }
    }
    if (i + 1 >= argc) return false;
    options.command = argv + i + 1;
    return true;
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A window may be gone before its damage record is asked for: that error,
// like any other, is no reason to stop timing.
int ignoreError(Display*, XErrorEvent*) { return 0; }

pid_t launch(char** command) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(command[0], command);
        std::fprintf(stderr, "kelvor-window-timer: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

// SIGTERM, then SIGKILL should the program not end within the grace.
void end(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kEndGrace;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        usleep(1000);
    }
}

struct Times {
    std::optional<Clock::time_point> mapped;
    std::optional<Clock::time_point> drawn;
};

// Follows the top-level windows from their creation: each gets a damage
// record then, so that its first drawing is seen. The program's window is the
// first one drawn into while mapped: SDL maps a window of its own for a moment
// as its video starts, and makes the one it shows anew for an OpenGL renderer.
class Watcher {
public:
    Watcher(Display* display, int damageEvents) : display_(display), damageEvents_(damageEvents) {}

    // One event; true once the program's window is drawn into.
    bool handle(const XEvent& event, Times& times) {
        if (event.type == CreateNotify) {
            XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify) {
            mapped_[event.xmap.window] = Clock::now();
            lastMap_ = Clock::now();
        } else if (event.type == UnmapNotify) {
            mapped_.erase(event.xunmap.window);
        } else if (event.type == damageEvents_ + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            XDamageSubtract(display_, damage.damage, None, None);
            const auto window = mapped_.find(damage.drawable);
            if (window != mapped_.end()) {
                times.mapped = window->second;
                times.drawn = Clock::now();
                return true;
            }
        }
        return false;
    }

    // The latest map, once there was one.
    std::optional<Clock::time_point> lastMap() const { return lastMap_; }
    // Where no window was drawn into: the first still mapped.
    std::optional<Clock::time_point> stillMapped() const {
        std::optional<Clock::time_point> first;
        for (const auto& window : mapped_) {
            if (!first || window.second < *first) first = window.second;
        }
        return first;
    }

private:
    Display* display_;
    int damageEvents_;
    std::map<Window, Clock::time_point> mapped_;
    std::optional<Clock::time_point> lastMap_;
};
}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: kelvor-window-timer [--timeout SECONDS] -- COMMAND [ARGUMENT...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "kelvor-window-timer: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreError);
    int damageEvents = 0;
    int damageErrors = 0;
    if (!XDamageQueryExtension(display, &damageEvents, &damageErrors)) {
        std::fprintf(stderr, "kelvor-window-timer: the display has no DAMAGE extension\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    Watcher watcher(display, damageEvents);

    const Clock::time_point started = Clock::now();
    const pid_t pid = launch(options.command);
    if (pid < 0) {
        std::perror("kelvor-window-timer: fork");
        return 1;
    }
    Times times;
    bool done = false;
    bool ended = false;
    Clock::time_point deadline = started + options.timeout;
    while (!done && !ended && Clock::now() < deadline) {
        while (!done && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            done = watcher.handle(event, times);
        }
        if (watcher.lastMap()) deadline = std::min(deadline, *watcher.lastMap() + kDrawWait);
        XFlush(display);
        if (done) break;
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, 1);
        ended = waitpid(pid, nullptr, WNOHANG) == pid;
    }
    if (!ended) end(pid);
    if (!times.drawn) times.mapped = watcher.stillMapped();
    XCloseDisplay(display);
    if (!times.mapped) {
        std::fprintf(stderr, "kelvor-window-timer: %s showed no window\n", options.command[0]);
        return 1;
    }
    std::printf("mapped %.1f drawn ", millisecondsBetween(started, *times.mapped));
    if (times.drawn) {
        std::printf("%.1f\n", millisecondsBetween(started, *times.drawn));
    } else {
        std::printf("-\n");
    }
    return 0;
}
