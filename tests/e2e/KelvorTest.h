#pragma once

#include "ChildProcess.h"
#include "DirectorySnapshot.h"
#include "DrawnText.h"
#include "TempDirectory.h"
#include "TestImage.h"
#include "VirtualDisplay.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Suites whose names begin with "Portable" also run against kelvor.exe under
// wine (scripts/test-ports.sh): the filters and both saves against the literal
// references, the format samples, file names, the exit statuses. The rest read
// SDL's X11 message boxes, a POSIX console or POSIX file system, or pixels
// that Windows decoders give otherwise.
// The program under test: $KELVOR_E2E_BINARY when set (a sanitizer build, say),
// else the kelvor built beside these tests.
std::string kelvorBinary();

// Splits "g n ctrl+z s Escape" into xdotool key names.
std::vector<std::string> keyList(const std::string& keys);

constexpr std::chrono::milliseconds kWindowTimeout{20000};
constexpr std::chrono::milliseconds kExitTimeout{30000};
constexpr const char* kWindowTitle = "Kelvor 2";
constexpr const char* kPngOutput = "kelvor_out.png";
constexpr const char* kBmpOutput = "kelvor_out.bmp";

// How the program is run, beyond its arguments.
struct RunOptions {
    // NAME=value entries added to the program's environment (SDL_RENDER_DRIVER, say).
    std::vector<std::string> environment;
    // A command the program runs under, such as valgrind and its options; empty for none.
    std::vector<std::string> runUnder;
};

// SDL's software renderer without framebuffer acceleration: no GL driver is
// loaded, and every image the program holds is its own surface.
inline const std::vector<std::string> kSoftwareRenderer = {"SDL_RENDER_DRIVER=software",
                                                           "SDL_FRAMEBUFFER_ACCELERATION=0"};

// One test: a fresh working directory (holding the installed icon when there
// is one), a private X server, and at most one run of the program in them.
// A failed test keeps its directory and prints where it is.
class KelvorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& directory() const { return dir_.path(); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Writes `image` as a PNG into the working directory and returns the
    // words the program will see when it loads that file.
    TestImage writeInput(const TestImage& image, const std::string& name = "input.png");

    // Starts the program in the working directory with these arguments.
    void start(const std::vector<std::string>& args, const RunOptions& options = {});
    // The same, as an unprivileged user when the tests run as root, so that
    // file permissions apply to the program. False when that is impossible.
    bool startUnprivileged(const std::vector<std::string>& args);

    // Waits for the main window to be mapped and gives it the focus.
    // Use as ASSERT_TRUE(openMainWindow()).
    bool openMainWindow(std::chrono::milliseconds timeout = kWindowTimeout);
    WindowId window() const { return window_; }
    // Sends keys to the window with the focus, in xdotool's names, and
    // "Control_R" for the right Ctrl key by itself.
    void press(const std::string& keys) const { press(keyList(keys)); }
    void press(const std::vector<std::string>& keys, int delayMs = 12) const;

    // Programs started after this draw through a proxy that reads the text
    // they draw (the texts of message boxes).
    void readDrawnText();
    // Polls until the program has drawn a line of exactly this text; needs readDrawnText.
    ::testing::AssertionResult drewText(const std::string& text);

    // The first window other than the main one: an error message box.
    std::optional<TopLevelWindow> waitForMessageBox();
    // Presses Return in the box, as a user would, and gives the main window the focus again when there is one.
    void dismissMessageBox(WindowId box);
    // What a directory holds, less the files of this harness (the program's
    // output, the X server's log, its copy for another user).
    DirectorySnapshot snapshotOfProgramFiles(const std::string& path) const;
    // Polls until the working directory holds a file that loads as an image.
    std::optional<TestImage> waitForImageFile(const std::string& name);
    // Polls until the file exists. The program writes its files whole under
    // another name and renames them, so a file that exists is complete.
    bool waitForFile(const std::string& name, std::chrono::milliseconds timeout);

    ExitStatus waitForExit(std::chrono::milliseconds timeout = kExitTimeout);
    // Opens the image, presses the keys (the last should end the program) and waits for the exit.
    ExitStatus runWithKeys(const std::string& inputName, const std::string& keys);

    std::string programStdout() const { return readTextFile(file(".stdout")); }
    std::string programStderr() const { return readTextFile(file(".stderr")); }

    const XWindows& x() const { return *x_; }
    const VirtualDisplay& display() const { return *display_; }
    // Stops the X server under a running program, as when a session ends.
    void stopDisplay() { display_.reset(); }
    ChildProcess& program() { return *program_; }

    // Another run of the program in the same directory and on the same
    // display, beside the one of start(); its output goes to .stdout-<tag>
    // and .stderr-<tag>.
    std::unique_ptr<ChildProcess> startInstance(const std::vector<std::string>& args, const std::string& tag);

private:
    std::unique_ptr<ChildProcess> launch(std::vector<std::string> argv, const std::vector<std::string>& environment,
                                         const std::string& outputTag = "");

    TempDirectory dir_;
    std::unique_ptr<VirtualDisplay> display_;
    std::unique_ptr<XWindows> x_;
    std::unique_ptr<DrawnText> drawnText_;
    std::unique_ptr<ChildProcess> program_;
    WindowId window_ = 0;
    std::string rightCtrlKeycode_;
};

// Assertion helper: the saved (or shown) image equals the expected words.
::testing::AssertionResult sameImage(const std::optional<TestImage>& actual, const TestImage& expected);
