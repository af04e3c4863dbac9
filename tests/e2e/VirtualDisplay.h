#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

// A private Xvfb with an 800 x 600 screen, on a display number it picks
// itself, stopped by the destructor. Each test gets its own, so tests can run
// in parallel. The server logs every client connection (audit level 2) to
// `logPath`, which lets a test see whether a process ever connected.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& logPath);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    // Whether the process with this id opened a connection to the server.
    bool clientConnected(pid_t pid) const;

    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

private:
    std::string logPath_;
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};
