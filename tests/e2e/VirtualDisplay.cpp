/*
 * Starts a private Xvfb as a child process and blocks until that server has reported its display
 * number through a pipe. The constructor either finishes with a name clients can use or throws, so
 * a constructed object has a server that was ready. Later connection queries reread the log file
 * that receives the server's stderr.
 */
#include "VirtualDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace {
// Used both in the server's arguments and as the child's end of the pipe; the two must agree or
// the number never arrives.
constexpr int kDisplayFd = 3;
constexpr auto kStartTimeout = std::chrono::seconds(20);
}  // namespace

VirtualDisplay::VirtualDisplay(const std::string& logPath) : logPath_(logPath) {
    LaunchOptions options;
    const std::string screen =
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    options.argv = {"Xvfb", "-displayfd", std::to_string(kDisplayFd), "-screen", "0", screen,
                    "-noreset", "-nolisten", "tcp", "-audit", "2"};
    options.stderrPath = logPath;
    options.pipeChildFd = kDisplayFd;
    server_ = std::make_unique<ChildProcess>(options);

    // The server writes its display number and a newline once it accepts clients.
    std::string number;
    // One deadline covers the whole loop, so a number arriving in pieces does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{server_->pipeFd(), POLLIN, 0};
        // The remaining time is tested first because poll() takes a negative timeout as "wait
        // forever".
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("Xvfb did not report a display; see " + logPath);
        }
        char buffer[32];
        const ssize_t n = read(server_->pipeFd(), buffer, sizeof buffer);
        if (n <= 0) throw std::runtime_error("Xvfb exited before it was ready; see " + logPath);
        number.append(buffer, static_cast<size_t>(n));
    }
    name_ = ":" + number.substr(0, number.find('\n'));
}

VirtualDisplay::~VirtualDisplay() {
    // SIGTERM lets the server remove its lock file and socket.
    if (server_) server_->terminate();
}

bool VirtualDisplay::clientConnected(pid_t pid) const {
    std::ifstream log(logPath_);
    // The spaces on both sides keep pid 12 from matching "pid=123".
    const std::string mark = " pid=" + std::to_string(pid) + " ";
    for (std::string line; std::getline(log, line);) {
        if (line.find(" connected ") != std::string::npos && line.find(mark) != std::string::npos) return true;
    }
    return false;
}
