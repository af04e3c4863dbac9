/*
 * Runs the program as a child process on a virtual X display, drives it with key presses and gives
 * tests its windows, drawn text and files to check. SetUp brings up the display that the rest
 * relies on. A test then writes its input, starts the program, and calls openMainWindow, which
 * finds and focuses the window before keys are sent. The starting methods share launch, which
 * takes DISPLAY from the text reader if there is one, so readDrawnText has to come before the
 * start. The files of a test lie in one directory, which is kept when it fails.
 */
#include "KelvorTest.h"

#include "DirectXlib.h"
#include "ImageFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

namespace {
constexpr const char* kIconFile = "kvrico32.png";
// The user "nobody", who owns no files here.
constexpr const char* kUnprivilegedId = "65534";
// SDL replaces its first window within start-up; one that has lasted this long stays.
constexpr std::chrono::milliseconds kSteadyWindow{250};
// A message box draws its text as soon as it is mapped.
constexpr std::chrono::milliseconds kTextTimeout{5000};
}  // namespace

std::string kelvorBinary() { return environmentOr("KELVOR_E2E_BINARY", KELVOR_BINARY); }

// Reading with >> skips runs of blanks, so the " s Escape" that comes from an empty sequence gives
// s and Escape and no empty key.
std::vector<std::string> keyList(const std::string& keys) {
    std::istringstream words(keys);
    std::vector<std::string> list;
    for (std::string key; words >> key;) list.push_back(key);
    return list;
}

void KelvorTest::SetUp() {
    const std::string icon = std::string(KELVOR_ASSETS_DIR) + "/" + kIconFile;
    // A missing icon is passed over here and does not fail the test.
    if (fileExists(icon)) std::filesystem::copy_file(icon, file(kIconFile));
    // The display has to exist before x_ connects to it by name.
    display_ = std::make_unique<VirtualDisplay>(file(".xvfb.log"));
    x_ = std::make_unique<XWindows>(display_->name());
    // Out of the way of every window: windows open centred and keep their
    // top-left corner. A pointer crossing a window edge makes SDL re-read the
    // keyboard's present state, which, while the program lags behind queued
    // keys, drops a Ctrl still held in the queue.
    x_->movePointer(0, 0);
    // The code depends on the server's keyboard map, so it is looked up on this display and kept
    // as text for press to put into chords.
    const std::optional<int> rightCtrl = keycodeOf(display_->name(), "Control_R");
    ASSERT_TRUE(rightCtrl) << "the X server's keyboard has no right Ctrl";
    rightCtrlKeycode_ = std::to_string(*rightCtrl);
}

// Puts the key code in place of Control_R and leaves other names as they are: if the code were
// 105, "Control_R+z" would become "105+z". The whole list goes out in one call.
void KelvorTest::press(const std::vector<std::string>& keys, int delayMs) const {
    std::vector<std::string> names;
    for (const std::string& key : keys) {
        // Each part of a chord such as "Control_R+z" on its own.
        std::string name;
        size_t begin = 0;
        for (;;) {
            const size_t end = key.find('+', begin);
            // For the last part end is npos; the length is then far too large, and substr stops at
            // the end of the string.
            const std::string part = key.substr(begin, end - begin);
            name += part == "Control_R" ? rightCtrlKeycode_ : part;
            if (end == std::string::npos) break;
            name += '+';
            begin = end + 1;
        }
        names.push_back(name);
    }
    x_->keys(names, delayMs);
}

void KelvorTest::TearDown() {
    // Null when the test started no program, for instance because it was skipped.
    if (program_) program_->waitForExit(std::chrono::milliseconds(0));
    program_.reset();
    if (HasFailure()) {
        dir_.keep();
        std::cout << "Kept the test's files in " << dir_.path() << "\n";
        if (fileExists(file(".stderr"))) std::cout << "Program stderr:\n" << programStderr() << "\n";
    }
}

// Returns the pixels as read back from the PNG, not those passed in, so that later comparisons
// start from what the file really holds. An unreadable file throws.
TestImage KelvorTest::writeInput(const TestImage& image, const std::string& name) {
    writePng(image, file(name));
    std::optional<TestImage> seen = loadImage(file(name));
    if (!seen) throw std::runtime_error("cannot read back " + name);
    return *seen;
}

// An outputTag of "b" sends the output to .stdout-b and .stderr-b, so a second instance does not
// share the files of the first; an empty tag gives the plain names that programStderr goes with.
std::unique_ptr<ChildProcess> KelvorTest::launch(std::vector<std::string> argv,
                                                 const std::vector<std::string>& environment,
                                                 const std::string& outputTag) {
    LaunchOptions options;
    options.argv = std::move(argv);
    options.workingDirectory = dir_.path();
    // The test's own entries come last, so that they can change DISPLAY too.
    options.environment = {"DISPLAY=" + (drawnText_ ? drawnText_->display() : display_->name())};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    const std::string suffix = outputTag.empty() ? "" : "-" + outputTag;
    options.stdoutPath = file(".stdout" + suffix);
    options.stderrPath = file(".stderr" + suffix);
    return std::make_unique<ChildProcess>(options);
}

// runUnder comes before the binary, so a wrapper such as prlimit gets the program and its
// arguments as the command to run.
void KelvorTest::start(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> argv = options.runUnder;
    argv.push_back(kelvorBinary());
    argv.insert(argv.end(), args.begin(), args.end());
    program_ = launch(argv, options.environment);
}

// The caller owns the result. program_ is left alone, so openMainWindow, waitForExit and TearDown
// go on dealing with the instance from start. Instances that run together need different tags.
std::unique_ptr<ChildProcess> KelvorTest::startInstance(const std::vector<std::string>& args, const std::string& tag) {
    std::vector<std::string> argv = {kelvorBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return launch(argv, {}, tag);
}

// False means that the setting could not be prepared and nothing was started, so program_ must not
// be used then.
bool KelvorTest::startUnprivileged(const std::vector<std::string>& args) {
    std::vector<std::string> argv;
    if (geteuid() == 0) {
        // Root writes through any permission bits, so the program runs as nobody.
        if (access("/usr/bin/setpriv", X_OK) != 0) return false;
        argv = {"/usr/bin/setpriv", std::string("--reuid=") + kUnprivilegedId,
                std::string("--regid=") + kUnprivilegedId, "--clear-groups", "--"};
        // As root owns the directory, nobody needs these bits to create files in it; chmod, unlike
        // the mode given at creation, is not narrowed by the umask.
        if (chmod(dir_.path().c_str(), 0777) != 0) return false;
        if (drawnText_ && !drawnText_->openToAllUsers()) return false;
        // A copy, since nobody may not reach the build tree.
        const std::string copy = file(".kelvor");
        // With an error_code a failed copy leads to the false result below and does not throw.
        std::error_code error;
        std::filesystem::copy_file(kelvorBinary(), copy, error);
        if (error || chmod(copy.c_str(), 0755) != 0) return false;
        argv.push_back(copy);
    } else {
        argv.push_back(kelvorBinary());
    }
    argv.insert(argv.end(), args.begin(), args.end());
    program_ = launch(argv, {});
    return true;
}

// Needs a started program, as it reads its pid. On a timeout it records a failure itself and
// leaves window_ as it was, so callers need only stop.
bool KelvorTest::openMainWindow(std::chrono::milliseconds timeout) {
    const std::optional<WindowId> id = x_->waitForSteadyWindow(kWindowTitle, program_->pid(), kSteadyWindow, timeout);
    if (!id) {
        ADD_FAILURE() << "no steady, mapped \"Kelvor 2\" window appeared";
        return false;
    }
    window_ = *id;
    // press names no window, so its keys depend on where the focus is.
    x_->focus(window_);
    return true;
}

// The program connects to the display that DrawnText offers, while x_ stays on the X server's own.
void KelvorTest::readDrawnText() { drawnText_ = std::make_unique<DrawnText>(display_->name(), file(".xtrace.log")); }

::testing::AssertionResult KelvorTest::drewText(const std::string& text) {
    if (!drawnText_) return ::testing::AssertionFailure() << "the test did not call readDrawnText";
    const auto deadline = std::chrono::steady_clock::now() + kTextTimeout;
    // Looks before it checks the time, so the lines are read once more after the last sleep. A
    // line has to match text as a whole; a part of it does not count.
    for (;;) {
        const std::set<std::string> lines = drawnText_->lines();
        if (lines.count(text)) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "\"" << text << "\" was not drawn; the lines drawn:";
            for (const std::string& line : lines) failure << "\n  \"" << line << "\"";
            return failure;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<TopLevelWindow> KelvorTest::waitForMessageBox() {
    return x_->waitForOtherWindow(kWindowTitle, kWindowTimeout);
}

void KelvorTest::dismissMessageBox(WindowId box) {
    // Keys reach a box only once it is mapped and has the focus.
    EXPECT_TRUE(x_->waitUntilViewable(box, kWindowTimeout)) << "the message box was never mapped";
    x_->focus(box);
    x_->keyToWindow(box, "Return");
    // window_ is 0 when no main window was found, as when the box appears in its place. Otherwise
    // the focus goes back, so that later keys reach the program.
    if (window_ != 0) x_->focus(window_);
}

// Leaves out the files the tests themselves make, so that two snapshots differ by what the program
// did. rfind(prefix, 0) == 0 tests for a prefix: .stdout-b is left out, .stdoutb stays.
DirectorySnapshot KelvorTest::snapshotOfProgramFiles(const std::string& path) const {
    DirectorySnapshot snapshot = snapshotOf(path);
    for (auto entry = snapshot.begin(); entry != snapshot.end();) {
        const std::string& name = entry->first;
        const bool harness = name == ".stdout" || name == ".stderr" || name == ".xvfb.log" || name == ".kelvor" ||
                             name.rfind(".stdout-", 0) == 0 || name.rfind(".stderr-", 0) == 0 ||
                             name.rfind(".xtrace.log", 0) == 0;
        // name refers into the entry, so it must not be used after the erase, which returns the
        // next entry.
        entry = harness ? snapshot.erase(entry) : std::next(entry);
    }
    return snapshot;
}

// Tries again until the file can be loaded, since it may be missing or half written while the
// program saves. After the timeout the result is empty.
std::optional<TestImage> KelvorTest::waitForImageFile(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
    for (;;) {
        std::optional<TestImage> image = loadImage(file(name));
        if (image || std::chrono::steady_clock::now() >= deadline) return image;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Looks only for the file's existence, where waitForImageFile also needs it to load.
bool KelvorTest::waitForFile(const std::string& name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (fileExists(file(name))) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ExitStatus KelvorTest::waitForExit(std::chrono::milliseconds timeout) { return program_->waitForExit(timeout); }

// The keys have to end the program themselves, usually with a last Escape, or the wait runs into
// its timeout. If no window came up, no keys are sent and no time is given for the exit.
ExitStatus KelvorTest::runWithKeys(const std::string& inputName, const std::string& keys) {
    start({inputName});
    if (!openMainWindow()) return waitForExit(std::chrono::milliseconds(0));
    press(keys);
    return waitForExit();
}

::testing::AssertionResult sameImage(const std::optional<TestImage>& actual, const TestImage& expected) {
    // An empty optional is a failure with a message, so the result of loadImage can be passed in
    // unchecked.
    if (!actual) return ::testing::AssertionFailure() << "no readable image";
    const std::string difference = describeDifference(*actual, expected);
    if (difference.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}
