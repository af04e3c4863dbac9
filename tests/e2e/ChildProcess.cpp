/*
 * Starts a program with fork and exec, follows it until it ends, and kills it with its process
 * group when it overstays. The status is collected once: running() polls for it, waitForExit()
 * repeats that until a deadline, and ended_ then keeps later calls from waiting for or signalling
 * a pid the system may have given away. runCommand builds on this to collect a tool's output
 * through two pipes.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// A later entry replaces an earlier one of the same name: with HOME=/a inherited and HOME=/b in
// extra, the child gets just HOME=/b, at the first one's place. An entry without '=' counts as a
// name as a whole.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
    std::map<std::string, std::string> byName;
    std::vector<std::string> order;
    auto add = [&](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('='));
        if (byName.find(name) == byName.end()) order.push_back(name);
        byName[name] = entry;
    };
    for (char** e = environ; *e; ++e) add(*e);
    for (const std::string& entry : extra) add(entry);
    std::vector<std::string> merged;
    for (const std::string& name : order) merged.push_back(byName[name]);
    return merged;
}

// Only async-signal-safe calls between fork and exec: the strings are built before.
[[noreturn]] void childFailed() { _exit(127); }

// Runs in the child. A parent descriptor wins over the path, and an empty path means /dev/null.
void redirect(int parentFd, const char* path, int fd, int flags) {
    if (parentFd >= 0) {
        if (dup2(parentFd, fd) < 0) childFailed();
        return;
    }
    const int opened = open(*path ? path : "/dev/null", flags, 0644);
    if (opened < 0) childFailed();
    // When fd was closed before, open may return that very number; closing it then would lose the
    // redirection.
    if (opened != fd) {
        if (dup2(opened, fd) < 0) childFailed();
        close(opened);
    }
}
}  // namespace

std::string ExitStatus::describe() const {
    switch (kind) {
    case Kind::Exited:
        return "exited with status " + std::to_string(value);
    case Kind::Signalled:
        return std::string("killed by signal ") + strsignal(value);
    case Kind::TimedOut:
        return "still running at the timeout (killed)";
    }
    return "?";
}

ChildProcess::ChildProcess(const LaunchOptions& options) {
    if (options.argv.empty()) throw std::invalid_argument("no program to run");
    const std::vector<std::string> env = mergedEnvironment(options.environment);
    std::vector<char*> argv;
    // The pointers borrow from options and env, so both must stay unchanged until exec.
    for (const std::string& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // Close-on-exec keeps both original ends out of the started program; the copy dup2 makes below
    // does not inherit the flag and stays open.
    if (options.pipeChildFd >= 0 && pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid_ == 0) {
        // A process group of its own, so that a kill reaches what it starts too.
        setpgid(0, 0);
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) childFailed();
        redirect(-1, "", STDIN_FILENO, O_RDONLY);
        redirect(options.stdoutFd, options.stdoutPath.c_str(), STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(options.stderrFd, options.stderrPath.c_str(), STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        if (options.pipeChildFd >= 0 && dup2(pipeFds[1], options.pipeChildFd) < 0) childFailed();
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only if exec failed: a program that cannot be started thus shows up as exited
        // with status 127, not as an exception in the parent.
        childFailed();
    }
    // The parent sets the group too: a kill sent before the child has run
    // its own setpgid must still find the group.
    setpgid(pid_, pid_);
    if (options.pipeChildFd >= 0) {
        // While the parent held a write end, reading pipeFd_ would never reach end of file.
        close(pipeFds[1]);
        pipeFd_ = pipeFds[0];
    }
}

ChildProcess::~ChildProcess() {
    if (!ended_) {
        // A negative pid signals the whole group; the second kill still reaches the child if it is
        // no longer in that group.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        int waitStatus = 0;
        waitpid(pid_, &waitStatus, 0);
    }
    if (pipeFd_ >= 0) close(pipeFd_);
}

void ChildProcess::reap(int waitStatus) {
    ended_ = true;
    if (WIFEXITED(waitStatus)) {
        status_ = {ExitStatus::Kind::Exited, WEXITSTATUS(waitStatus)};
    } else {
        status_ = {ExitStatus::Kind::Signalled, WTERMSIG(waitStatus)};
    }
}

bool ChildProcess::running() {
    if (ended_) return false;
    int waitStatus = 0;
    struct rusage usage {};
    // WNOHANG makes this return 0 at once while the child runs. When it returns the pid, the child
    // has been reaped and the pid must not be used again.
    if (wait4(pid_, &waitStatus, WNOHANG, &usage) == pid_) {
        reap(waitStatus);
        // Linux gives ru_maxrss in kilobytes. A child killed at waitForExit's timeout does not
        // pass here, so its peak stays empty.
        peakAtExit_ = static_cast<size_t>(usage.ru_maxrss) * 1024;
    }
    return !ended_;
}

ExitStatus ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The child is checked before the clock, so one that has already ended gets its real status
    // even with a timeout of 0.
    while (running()) {
        if (Clock::now() >= deadline) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            int waitStatus = 0;
            waitpid(pid_, &waitStatus, 0);
            ended_ = true;
            status_ = {ExitStatus::Kind::TimedOut, 0};
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return status_;
}

void ChildProcess::terminate() {
    if (!running()) return;
    // SIGTERM goes to the child alone; the group is signalled only if waitForExit has to kill.
    kill(pid_, SIGTERM);
    waitForExit(std::chrono::seconds(2));
}

bool ChildProcess::limitFileSize(size_t bytes) {
    const rlimit limit{bytes, bytes};
    return running() && prlimit(pid_, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

std::optional<size_t> ChildProcess::peakResidentBytes() {
    if (!running()) return std::nullopt;
    // A line "VmHWM:    123456 kB".
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
        // stoull skips the blanks and stops before "kB": a line with 2048 kB gives 2097152.
        if (line.compare(0, 6, "VmHWM:") == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
    }
    return std::nullopt;
}

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& display,
                         std::chrono::milliseconds timeout) {
    // Output goes through pipes read while the tool runs, so it can never fill them and stall.
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    LaunchOptions options;
    options.argv = argv;
    options.environment = {"DISPLAY=" + display};
    options.stdoutFd = outPipe[1];
    options.stderrFd = errPipe[1];
    CommandResult result;
    {
        ChildProcess child(options);
        result.pid = child.pid();
        // The child has its own copies by now. If these stayed open, the reads below would never
        // see end of file and the loop would last until the deadline.
        close(outPipe[1]);
        close(errPipe[1]);
        const auto deadline = Clock::now() + timeout;
        pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
        int open = 2;
        while (open > 0 && Clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The cast rounds down: 0.4 ms left becomes 0, and the added 1 keeps poll from
            // spinning without a wait.
            if (poll(fds, 2, static_cast<int>(left.count()) + 1) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // A hangup counts as well as data: read returns what is still in the pipe and
                // finally 0.
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
                } else {
                    // poll ignores negative descriptors, so the finished pipe no longer wakes it.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A tool can close its output and run on, so it gets the rest of the time, or one last
        // check if none is left.
        result.status = child.waitForExit(std::max(left, std::chrono::milliseconds(0)));
    }
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
}

std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}
