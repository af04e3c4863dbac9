#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// How a child process ended, as a test wants to report it.
struct ExitStatus {
    enum class Kind { Exited, Signalled, TimedOut };
    Kind kind = Kind::TimedOut;
    // The exit code for Exited (main's -1 arrives as 255), the signal for Signalled.
    int value = 0;

    bool exitedWith(int code) const { return kind == Kind::Exited && value == code; }
    std::string describe() const;
};

struct LaunchOptions {
    std::vector<std::string> argv;
    // Empty: the parent's working directory.
    std::string workingDirectory;
    // NAME=value entries added to (or replacing those of) the parent's environment.
    std::vector<std::string> environment;
    // Where output goes: a descriptor of the parent when it is not -1, else
    // the file (created or truncated), and /dev/null when that is empty too.
    std::string stdoutPath;
    std::string stderrPath;
    int stdoutFd = -1;
    int stderrFd = -1;
    // -1: no pipe. Otherwise this descriptor of the child is the write end of
    // a pipe whose read end the parent gets in ChildProcess::pipeFd().
    int pipeChildFd = -1;
};

// One started program. The destructor kills and reaps it if it still runs, so
// a failed test never leaves a process behind.
class ChildProcess {
public:
    explicit ChildProcess(const LaunchOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    int pipeFd() const { return pipeFd_; }

    // True until the child has ended (a zombie counts as ended).
    bool running();
    // Waits up to `timeout`; after it the child is killed with SIGKILL, since
    // a program blocked in a message box or a filter ignores SIGTERM.
    ExitStatus waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, a short grace period, then SIGKILL.
    void terminate();
    // From now on the child cannot make a file larger than this: a write
    // past it raises SIGXFSZ, which ends a program that does not ignore it.
    bool limitFileSize(size_t bytes);
    // The most memory the child has had resident so far (VmHWM), in bytes;
    // nothing once it has ended. A wrapper that execs the program (setpriv,
    // valgrind) keeps the process, so this is then the program's own figure.
    std::optional<size_t> peakResidentBytes();
    // Once it has ended by itself: the largest resident size of the child and
    // of the children it waited for, in bytes, as wait4 reports it (the
    // figure of /usr/bin/time -f %M).
    std::optional<size_t> peakResidentAtExit() const { return peakAtExit_; }

private:
    void reap(int waitStatus);

    pid_t pid_ = -1;
    int pipeFd_ = -1;
    bool ended_ = false;
    std::optional<size_t> peakAtExit_;
    ExitStatus status_;
};

struct CommandResult {
    pid_t pid = -1;
    ExitStatus status;
    std::string out;
    std::string err;
};

// Runs a short-lived tool with DISPLAY set and collects what it prints.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& display,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The value of environment variable `name`, or `fallback` when it is unset or empty.
std::string environmentOr(const char* name, const std::string& fallback);
