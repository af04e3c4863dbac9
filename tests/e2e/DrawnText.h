#pragma once

#include "ChildProcess.h"

#include <memory>
#include <set>
#include <string>

// The text X clients draw, read off the wire: an xtrace proxy between them and
// the real display logs every request, and the core-font text requests among
// them (how SDL's message boxes draw) are put back together into lines.
class DrawnText {
public:
    // Starts the proxy in front of `display` (":N"), logging to `logPath`.
    DrawnText(const std::string& display, const std::string& logPath);
    ~DrawnText();
    DrawnText(const DrawnText&) = delete;
    DrawnText& operator=(const DrawnText&) = delete;

    // ":M", for the DISPLAY of the programs whose text is read.
    const std::string& display() const { return display_; }
    // Lets every user's programs connect (the proxy's socket is its owner's).
    bool openToAllUsers() const;
    // Every line drawn so far: the pieces drawn at one height of one drawable,
    // left to right.
    std::set<std::string> lines() const;

private:
    std::string logPath_;
    std::string socketPath_;
    std::string display_;
    std::unique_ptr<ChildProcess> proxy_;
};
