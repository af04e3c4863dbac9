#pragma once

#include "TestImage.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Windows of an X display, seen and driven through the command-line tools
// (xdotool, xwininfo, xprop, import), as a user's desktop would drive them.
// With no window manager, nothing gives a window the focus: focus() must come
// before keys, and again after a message box has closed.

using WindowId = unsigned long;

struct TopLevelWindow {
    WindowId id = 0;
    std::string title;
};

struct XWindowSize {
    int w = 0;
    int h = 0;
    bool operator==(const XWindowSize& o) const { return w == o.w && h == o.h; }
    bool operator!=(const XWindowSize& o) const { return !(*this == o); }
};
std::string toString(const XWindowSize& size);
inline std::ostream& operator<<(std::ostream& out, const XWindowSize& size) { return out << toString(size); }

class XWindows {
public:
    explicit XWindows(std::string display) : display_(std::move(display)) {}

    // The named children of the root window. Message boxes are found here:
    // their titles are stored in a way `xdotool search --name` does not match.
    std::vector<TopLevelWindow> topLevelWindows() const;
    // Polls until a top-level window with exactly this title exists.
    std::optional<WindowId> waitForTitle(const std::string& title, std::chrono::milliseconds timeout) const;
    // Polls until a named top-level window other than `except` exists.
    std::optional<TopLevelWindow> waitForOtherWindow(const std::string& except,
                                                     std::chrono::milliseconds timeout) const;
    bool waitUntilViewable(WindowId id, std::chrono::milliseconds timeout) const;
    bool viewable(WindowId id) const;
    // Polls until one viewable window of process `pid` with this title has
    // been its only one for `steady`. SDL replaces its first window with
    // another when its OpenGL renderer starts, and keys sent to the first are
    // lost. (The process id keeps out a stray client of someone else's that
    // took this display for its own.)
    std::optional<WindowId> waitForSteadyWindow(const std::string& title, long pid, std::chrono::milliseconds steady,
                                                std::chrono::milliseconds timeout) const;
    // The _NET_WM_PID the window's client set, if any.
    std::optional<long> processOf(WindowId id) const;

    void focus(WindowId id) const;
    void movePointer(int x, int y) const;
    // Key names as xdotool knows them ("b", "ctrl+b", "Control_R+z", "Escape"),
    // sent in order to the window with the focus.
    void keys(const std::vector<std::string>& names, int delayMs = 12) const;
    // A press and a release sent to this window itself.
    void keyToWindow(WindowId id, const std::string& name) const;

    std::optional<XWindowSize> size(WindowId id) const;
    // Polls until the window has this size, returning the last size seen.
    std::optional<XWindowSize> waitForSize(WindowId id, XWindowSize expected, std::chrono::milliseconds timeout) const;
    // The window's pixels; nothing when the capture failed.
    std::optional<TestImage> screenshot(WindowId id, const std::string& scratchPath) const;
    // Polls screenshots until one equals `expected` (RGB and alpha), returning the last one taken.
    std::optional<TestImage> waitForPixels(WindowId id, const TestImage& expected, const std::string& scratchPath,
                                           std::chrono::milliseconds timeout) const;
    // The value xprop prints for a property, or nothing when it is not set.
    std::optional<std::string> property(WindowId id, const std::string& name) const;

    const std::string& display() const { return display_; }

private:
    std::string run(const std::vector<std::string>& argv) const;

    std::string display_;
};
