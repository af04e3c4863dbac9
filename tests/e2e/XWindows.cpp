/*
 * Inspects and drives X windows by running a command-line tool for each question or action and
 * parsing the text it prints. Queries turn a failed command into an empty answer, while input
 * actions record a gtest failure and let the test go on. The waiting methods repeat those queries
 * through one polling helper until the answer fits or time runs out. No window state is kept
 * between calls, so an id may have gone stale by the time it is used.
 */
#include "XWindows.h"

#include "ChildProcess.h"
#include "ImageFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Calls `attempt` until it yields a value or the time is up.
template <class F>
auto pollUntil(std::chrono::milliseconds timeout, F attempt) -> decltype(attempt()) {
    // The deadline is checked only after an attempt, so even a zero timeout tries once, and a slow
    // attempt can overrun it. On timeout the caller gets the last, falsy result.
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        auto result = attempt();
        if (result || Clock::now() >= deadline) return result;
        std::this_thread::sleep_for(kPollInterval);
    }
}

// Matches the name only at the start of a line: "WIDTH=200" gives 200 for WIDTH. A value that is
// not a number reads as 0, while a missing line gives nothing.
std::optional<int> shellValue(const std::string& text, const std::string& name) {
    const std::string key = name + "=";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, key.size(), key) == 0) return std::atoi(line.c_str() + key.size());
    }
    return std::nullopt;
}
}  // namespace

std::string toString(const XWindowSize& size) { return std::to_string(size.w) + "x" + std::to_string(size.h); }

std::string XWindows::run(const std::vector<std::string>& argv) const {
    const CommandResult result = runCommand(argv, display_);
    // Failure and empty output look the same to callers, which then see no windows, an unset
    // property or a window that is not viewable. Polling relies on this to keep trying.
    if (!result.status.exitedWith(0)) return {};
    return result.out;
}

std::vector<TopLevelWindow> XWindows::topLevelWindows() const {
    // Lines look like:    0x200008 "Kelvor 2": ("kelvor" "kelvor")  200x200+300+200  +300+200
    std::vector<TopLevelWindow> windows;
    std::istringstream lines(run({"xwininfo", "-root", "-children"}));
    for (std::string line; std::getline(lines, line);) {
        const size_t id = line.find("0x");
        const size_t open = line.find(" \"", id);
        // Searching from the end lets a title contain quotes itself. Lines without a quoted title
        // have no such mark and are skipped below.
        const size_t close = line.rfind("\": ");
        if (id == std::string::npos || open == std::string::npos || close == std::string::npos || close <= open) {
            continue;
        }
        if (line.find("(the root window)") != std::string::npos) continue;
        // stoul accepts the 0x prefix and stops at the space after the digits. The title starts
        // two characters past `open`, after the space and the quote: with open at 0 and close at
        // 10, "Kelvor 2" is the 8 characters from 2.
        windows.push_back({std::stoul(line.substr(id), nullptr, 16), line.substr(open + 2, close - open - 2)});
    }
    return windows;
}

std::optional<WindowId> XWindows::waitForTitle(const std::string& title, std::chrono::milliseconds timeout) const {
    return pollUntil(timeout, [&]() -> std::optional<WindowId> {
        for (const TopLevelWindow& w : topLevelWindows()) {
            if (w.title == title) return w.id;
        }
        return std::nullopt;
    });
}

std::optional<TopLevelWindow> XWindows::waitForOtherWindow(const std::string& except,
                                                           std::chrono::milliseconds timeout) const {
    return pollUntil(timeout, [&]() -> std::optional<TopLevelWindow> {
        for (const TopLevelWindow& w : topLevelWindows()) {
            if (w.title != except) return w;
        }
        return std::nullopt;
    });
}

bool XWindows::viewable(WindowId id) const {
    return run({"xwininfo", "-id", std::to_string(id)}).find("Map State: IsViewable") != std::string::npos;
}

bool XWindows::waitUntilViewable(WindowId id, std::chrono::milliseconds timeout) const {
    return pollUntil(timeout, [&] { return viewable(id); });
}

std::optional<WindowId> XWindows::waitForSteadyWindow(const std::string& title, long pid,
                                                      std::chrono::milliseconds steady,
                                                      std::chrono::milliseconds timeout) const {
    // Both variables live outside the lambda so that they carry over from one poll to the next.
    std::optional<WindowId> candidate;
    Clock::time_point since;
    return pollUntil(timeout, [&]() -> std::optional<WindowId> {
        std::vector<WindowId> matching;
        for (const TopLevelWindow& w : topLevelWindows()) {
            // The title is compared first, so xprop runs only for windows that already match. A
            // window without a process id never equals `pid`.
            if (w.title == title && processOf(w.id) == pid) matching.push_back(w.id);
        }
        // None, several or an unmapped window all restart the steady period.
        if (matching.size() != 1 || !viewable(matching.front())) {
            candidate.reset();
            return std::nullopt;
        }
        // An empty candidate differs from any id, so `since` is set before it is first read. With
        // `steady` at 500 ms, a window seen at 0 and replaced at 300 makes the second one eligible
        // from 800, so `timeout` must leave room for such restarts.
        if (candidate != matching.front()) {
            candidate = matching.front();
            since = Clock::now();
        }
        if (Clock::now() - since < steady) return std::nullopt;
        return candidate;
    });
}

void XWindows::focus(WindowId id) const {
    const CommandResult result = runCommand({"xdotool", "windowfocus", "--sync", std::to_string(id)}, display_);
    EXPECT_TRUE(result.status.exitedWith(0)) << "xdotool windowfocus " << result.status.describe() << ": "
                                             << result.err;
}

void XWindows::movePointer(int x, int y) const {
    const CommandResult result = runCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}, display_);
    EXPECT_TRUE(result.status.exitedWith(0)) << "xdotool mousemove " << result.status.describe() << ": "
                                             << result.err;
}

void XWindows::keys(const std::vector<std::string>& names, int delayMs) const {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(delayMs)};
    argv.insert(argv.end(), names.begin(), names.end());
    const CommandResult result = runCommand(argv, display_, std::chrono::seconds(60));
    EXPECT_TRUE(result.status.exitedWith(0)) << "xdotool key " << result.status.describe() << ": " << result.err;
}

void XWindows::keyToWindow(WindowId id, const std::string& name) const {
    // With --window, xdotool sends a synthetic event straight to the window, so focus does not
    // matter, but a client can recognise such events and ignore them.
    const CommandResult result = runCommand({"xdotool", "key", "--window", std::to_string(id), name}, display_);
    EXPECT_TRUE(result.status.exitedWith(0)) << "xdotool key --window " << result.status.describe() << ": "
                                             << result.err;
}

std::optional<XWindowSize> XWindows::size(WindowId id) const {
    const std::string text = run({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
    const std::optional<int> w = shellValue(text, "WIDTH");
    const std::optional<int> h = shellValue(text, "HEIGHT");
    if (!w || !h) return std::nullopt;
    return XWindowSize{*w, *h};
}

std::optional<XWindowSize> XWindows::waitForSize(WindowId id, XWindowSize expected,
                                                std::chrono::milliseconds timeout) const {
    // Kept outside the lambda because the poll itself yields only a bool; the caller can then
    // report the size actually seen. It is empty if the final query failed, even when earlier ones
    // succeeded.
    std::optional<XWindowSize> last;
    pollUntil(timeout, [&] {
        last = size(id);
        return last && *last == expected;
    });
    return last;
}

std::optional<TestImage> XWindows::screenshot(WindowId id, const std::string& scratchPath) const {
    const CommandResult result =
        runCommand({"import", "-window", std::to_string(id), "png:" + scratchPath}, display_);
    if (!result.status.exitedWith(0)) return std::nullopt;
    return loadImage(scratchPath);
}

std::optional<TestImage> XWindows::waitForPixels(WindowId id, const TestImage& expected,
                                                 const std::string& scratchPath,
                                                 std::chrono::milliseconds timeout) const {
    std::optional<TestImage> last;
    pollUntil(timeout, [&] {
        last = screenshot(id, scratchPath);
        return last && *last == expected;
    });
    return last;
}

std::optional<long> XWindows::processOf(WindowId id) const {
    // "_NET_WM_PID(CARDINAL) = 1234"
    const std::optional<std::string> text = property(id, "_NET_WM_PID");
    if (!text) return std::nullopt;
    const size_t equals = text->find(" = ");
    if (equals == std::string::npos) return std::nullopt;
    // Skips the three characters of " = ", so the example above yields 1234.
    return std::atol(text->c_str() + equals + 3);
}

std::optional<std::string> XWindows::property(WindowId id, const std::string& name) const {
    const std::string text = run({"xprop", "-id", std::to_string(id), name});
    // A set property prints "NAME(TYPE) = value"; an unset one "NAME:  not
    // found." or, when no window has it, "NAME:  no such atom on any window."
    if (text.find(" = ") == std::string::npos) return std::nullopt;
    // The whole output is returned, with the name and type before the value, which is why
    // processOf() looks for the equals sign again.
    return text;
}
