// Ending from outside: SIGTERM, SIGINT and SIGHUP end the program within a
// second in every state it can be busy in, as that signal, with no process and
// no file of its own left behind; losing the X server ends it with status 255;
// a display that cannot be opened while the decoder runs ends it at once; a
// limit that keeps the display or the renderer from starting is named.
#include "ImageFiles.h"
#include "KelvorTest.h"
#include "RendererProbe.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {
constexpr auto kEndBound = 1s;
constexpr auto kPoll = 5ms;

struct ProcessEntry {
    pid_t pid = -1;
    char state = '?';
    pid_t parent = -1;
    pid_t group = -1;
};

// Every process the system lists, from /proc/<pid>/stat (the fields after
// the command's closing parenthesis: state, parent, process group).
std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        ProcessEntry process;
        process.pid = static_cast<pid_t>(pid);
        long parent = 0;
        long group = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &process.state, &parent, &group) != 3) continue;
        process.parent = static_cast<pid_t>(parent);
        process.group = static_cast<pid_t>(group);
        found.push_back(process);
    }
    closedir(proc);
    return found;
}

// The program is the leader of its own process group, and whatever it starts
// stays in it. A zombie holds nothing but its entry, and whoever adopted it reaps it.
std::vector<pid_t> livingMembersOf(pid_t group) {
    std::vector<pid_t> living;
    for (const ProcessEntry& p : processes()) {
        if (p.group == group && p.state != 'Z') living.push_back(p.pid);
    }
    return living;
}

::testing::AssertionResult groupEnds(pid_t group, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::vector<pid_t> living = livingMembersOf(group);
        if (living.empty()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() >= deadline) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            failure << "still running in the program's group:";
            for (const pid_t pid : living) failure << " " << pid;
            return failure;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

bool hasChild(pid_t parent) {
    for (const ProcessEntry& p : processes()) {
        if (p.parent == parent && p.state != 'Z') return true;
    }
    return false;
}

bool isStopped(pid_t pid) {
    for (const ProcessEntry& p : processes()) {
        if (p.pid == pid) return p.state == 'T';
    }
    return false;
}

template <typename Condition>
bool pollUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

bool isTemporaryFileName(const std::string& name) {
    return name.rfind(".kelvor_out.png.", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

bool holdsTemporaryFile(const std::string& directory) {
    for (const auto& entry : snapshotOf(directory)) {
        if (isTemporaryFileName(entry.first)) return true;
    }
    return false;
}

// Waits for the save's temporary file to be made in the directory `watch`
// watches (IN_CREATE); the kernel tells of it at once, where polling the
// directory may see the file only as a fast save ends.
bool awaitTemporaryFile(int watch, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && isTemporaryFileName(event->name)) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

long long millisecondsSince(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
}

// An X server on the loopback interface that takes a connection and never
// answers it: a program that reaches it waits in SDL's video start-up.
class SilentXServer {
public:
    SilentXServer() {
        constexpr int kTcpBase = 6000;
        // Display numbers well above those the tests' servers take, from 0 up.
        for (int number = 200; number < 300 && listener_ < 0; ++number) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(kTcpBase + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0) {
                listener_ = fd;
                display_ = "127.0.0.1:" + std::to_string(number);
            } else {
                close(fd);
            }
        }
    }
    ~SilentXServer() {
        if (client_ >= 0) close(client_);
        if (listener_ >= 0) close(listener_);
    }
    SilentXServer(const SilentXServer&) = delete;
    SilentXServer& operator=(const SilentXServer&) = delete;

    // Empty when no port was free.
    const std::string& display() const { return display_; }
    bool awaitClient(std::chrono::milliseconds timeout) {
        pollfd ready{listener_, POLLIN, 0};
        if (listener_ < 0 || poll(&ready, 1, static_cast<int>(timeout.count())) != 1) return false;
        client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    std::string display_;
};

// A dashed line 3e22 long: the decoder spins until its time limit.
constexpr const char* kSpinningSvg =
    "<svg width=\"9\" height=\"9\"><path d=\"M0 0H3e22\" stroke=\"red\" stroke-dasharray=\"1\"/></svg>";
// Large enough that each filter and the save take a good part of a second.
constexpr int kFilterSide = 6000;
constexpr int kSaveSide = 6000;
}  // namespace

enum class BusyState { StartingVideo, Decoding, Filtering, SavingNamedFile, MessageBoxUp };

struct TerminationCase {
    const char* label;
    BusyState state;
    int signal;
};
inline void PrintTo(const TerminationCase& c, std::ostream* out) { *out << c.label; }

class TerminationTest : public KelvorTest, public ::testing::WithParamInterface<TerminationCase> {
protected:
    // Starts the program and brings it into the state; false, with the
    // failure recorded, when it did not get there.
    bool reachState(BusyState state);

    std::unique_ptr<SilentXServer> silentServer_;
};

bool TerminationTest::reachState(BusyState state) {
    switch (state) {
    case BusyState::StartingVideo:
        // SDL's start-up held while the decoder, started before it, spins.
        writeTextFile(file("x.svg"), kSpinningSvg);
        silentServer_ = std::make_unique<SilentXServer>();
        if (silentServer_->display().empty()) {
            ADD_FAILURE() << "no free loopback port for a silent X server";
            return false;
        }
        start({"x.svg"}, {{"DISPLAY=" + silentServer_->display()}, {}});
        if (!silentServer_->awaitClient(10s) || !pollUntil([&] { return hasChild(program().pid()); }, 10s)) {
            ADD_FAILURE() << "the program never waited for the display with its decoder running";
            return false;
        }
        return true;
    case BusyState::Decoding:
        writeTextFile(file("x.svg"), kSpinningSvg);
        start({"x.svg"});
        if (!pollUntil([&] { return hasChild(program().pid()); }, 10s)) {
            ADD_FAILURE() << "the decoder never started";
            return false;
        }
        // Well inside the decoder's time, well past its start.
        std::this_thread::sleep_for(500ms);
        return true;
    case BusyState::Filtering:
        writePng(blankImage(kFilterSide, kFilterSide, 0xff336699u), file("input.png"));
        start({"input.png"}, {kSoftwareRenderer, {}});
        if (!openMainWindow(60s)) return false;
        press("b m e b m e b m e b m e");
        std::this_thread::sleep_for(500ms);
        return true;
    case BusyState::SavingNamedFile: {
        // Without /proc an unnamed file cannot be given a name, so the save
        // makes a named one, as on file systems without O_TMPFILE.
        writePng(opaqueRandomImage(kSaveSide, kSaveSide, 5), file("input.png"));
        start({"input.png"}, {kSoftwareRenderer,
                              {"unshare", "--mount", "--", "sh", "-c",
                               "mount -t tmpfs none /proc && exec \"$0\" \"$@\""}});
        if (!openMainWindow(60s)) return false;
        const int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, directory().c_str(), IN_CREATE) < 0) {
            ADD_FAILURE() << "no inotify watch on the directory";
            if (watch >= 0) close(watch);
            return false;
        }
        press("s");
        const bool made = awaitTemporaryFile(watch, 30s);
        // Held still, the save cannot end between this check and the signal;
        // the signal waits for the continue, which follows it at once.
        if (made) kill(program().pid(), SIGSTOP);
        close(watch);
        if (!made) {
            ADD_FAILURE() << "no named temporary file appeared; stderr: " << programStderr();
            return false;
        }
        if (!pollUntil([&] { return isStopped(program().pid()); }, 10s) || !holdsTemporaryFile(directory())) {
            kill(program().pid(), SIGCONT);
            ADD_FAILURE() << "the save ended before the program could be held within it";
            return false;
        }
        return true;
    }
    case BusyState::MessageBoxUp: {
        writeTextFile(file("x.png"), "not an image\n");
        start({"x.png"});
        const std::optional<TopLevelWindow> box = waitForMessageBox();
        if (!box || !x().waitUntilViewable(box->id, kWindowTimeout)) {
            ADD_FAILURE() << "no message box appeared";
            return false;
        }
        return true;
    }
    }
    return false;
}

TEST_P(TerminationTest, EndsWithinASecondAsTheSignalLeavingNothing) {
    const TerminationCase& c = GetParam();
    if (c.state == BusyState::SavingNamedFile && (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0)) {
        GTEST_SKIP() << "needs root and unshare for a mount namespace without /proc";
    }
    const DirectorySnapshot before = snapshotOfProgramFiles(directory());
    if (!reachState(c.state)) return;
    ASSERT_TRUE(program().running()) << "the program ended before the signal";
    const pid_t group = program().pid();

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(program().pid(), c.signal), 0);
    if (c.state == BusyState::SavingNamedFile) kill(program().pid(), SIGCONT);
    const ExitStatus status = waitForExit(10s);
    const long long took = millisecondsSince(sent);
    EXPECT_EQ(status.kind, ExitStatus::Kind::Signalled) << status.describe();
    EXPECT_EQ(status.value, c.signal) << status.describe();
    EXPECT_LT(took, std::chrono::milliseconds(kEndBound).count());
    EXPECT_TRUE(groupEnds(group, 1s));
    // Nothing new: no temporary file, and no output from a save that was cut.
    EXPECT_EQ(describeChanges(before, snapshotOfProgramFiles(directory()), {"x.svg", "x.png", "input.png"}), "");
    // Quietly: no word of a decoder that crashed or a save that failed.
    const std::string err = programStderr();
    EXPECT_EQ(err.find("could not be decoded"), std::string::npos) << err;
    EXPECT_EQ(err.find("Couldn't save"), std::string::npos) << err;
    std::cout << c.label << ": ended " << took << " ms after the signal, " << status.describe() << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Termination, TerminationTest,
    ::testing::Values(TerminationCase{"StartingVideoSigint", BusyState::StartingVideo, SIGINT},
                      TerminationCase{"StartingVideoSigterm", BusyState::StartingVideo, SIGTERM},
                      TerminationCase{"StartingVideoSighup", BusyState::StartingVideo, SIGHUP},
                      TerminationCase{"DecodingSigint", BusyState::Decoding, SIGINT},
                      TerminationCase{"DecodingSigterm", BusyState::Decoding, SIGTERM},
                      TerminationCase{"DecodingSighup", BusyState::Decoding, SIGHUP},
                      TerminationCase{"FilteringSigint", BusyState::Filtering, SIGINT},
                      TerminationCase{"FilteringSigterm", BusyState::Filtering, SIGTERM},
                      TerminationCase{"FilteringSighup", BusyState::Filtering, SIGHUP},
                      TerminationCase{"SavingNamedFileSigint", BusyState::SavingNamedFile, SIGINT},
                      TerminationCase{"SavingNamedFileSigterm", BusyState::SavingNamedFile, SIGTERM},
                      TerminationCase{"SavingNamedFileSighup", BusyState::SavingNamedFile, SIGHUP},
                      TerminationCase{"MessageBoxUpSigint", BusyState::MessageBoxUp, SIGINT},
                      TerminationCase{"MessageBoxUpSigterm", BusyState::MessageBoxUp, SIGTERM},
                      TerminationCase{"MessageBoxUpSighup", BusyState::MessageBoxUp, SIGHUP}),
    [](const auto& info) { return std::string(info.param.label); });

// The server going away (a session's end) is an error of the program's
// environment, not a wrong command line: status 255, not Xlib's 1.
TEST_F(KelvorTest, LostDisplayEndsWithErrorStatusWithinASecond) {
    writeInput(opaqueRandomImage(37, 23, 3));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    const pid_t group = program().pid();
    stopDisplay();
    const auto stopped = std::chrono::steady_clock::now();
    const ExitStatus status = waitForExit(10s);
    const long long took = millisecondsSince(stopped);
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    EXPECT_LT(took, std::chrono::milliseconds(kEndBound).count());
    EXPECT_TRUE(groupEnds(group, 1s));
    const std::string err = programStderr();
    EXPECT_NE(("\n" + err).find("\nDisplay error: Lost the connection to the X server\n"), std::string::npos) << err;
    std::cout << "lost display: ended " << took << " ms after the server, " << status.describe() << "\n";
}

// The decoder starts before the display is opened: it is stopped, not waited
// for, and the user hears only of the display, whether SDL fails to start or
// finds only a driver that shows nothing.
struct UnopenedDisplay {
    const char* label;
    std::vector<std::string> environment;
    const char* line;
};
inline void PrintTo(const UnopenedDisplay& c, std::ostream* out) { *out << c.label; }

class UnopenedDisplayTest : public KelvorTest, public ::testing::WithParamInterface<UnopenedDisplay> {};

TEST_P(UnopenedDisplayTest, EndsAtOnceWhileDecodingLeavingNothing) {
    const UnopenedDisplay& c = GetParam();
    writeTextFile(file("x.svg"), kSpinningSvg);
    const auto begin = std::chrono::steady_clock::now();
    start({"x.svg"}, {c.environment, {}});
    const pid_t group = program().pid();
    const ExitStatus status = waitForExit(10s);
    const long long took = millisecondsSince(begin);
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    EXPECT_LT(took, std::chrono::milliseconds(kEndBound).count());
    EXPECT_TRUE(groupEnds(group, 1s));
    const std::string err = programStderr();
    EXPECT_NE(("\n" + err).find(std::string("\n") + c.line + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Image init error"), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Termination, UnopenedDisplayTest,
    ::testing::Values(UnopenedDisplay{"NoServer", {"DISPLAY=:9999"}, "Video init error: No display available"},
                      // No server either, so that no box waits for the user.
                      UnopenedDisplay{"NoSuchDriver", {"DISPLAY=:9999", "SDL_VIDEODRIVER=bogus"},
                                      "Video init error: bogus not available"}),
    [](const auto& info) { return std::string(info.param.label); });

// With only one descriptor to spare, SDL cannot open its two connections to
// the server and would fall back to a driver that shows nothing.
TEST_F(KelvorTest, TooFewDescriptorsForTheDisplayNamesTheReason) {
    writeInput(opaqueRandomImage(37, 23, 3));
    start({"input.png"}, {{}, {"prlimit", "--nofile=4", "--"}});
    const ExitStatus status = waitForExit(10s);
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    const std::string err = programStderr();
    EXPECT_NE(("\n" + err).find("\nVideo init error: Couldn't open the display: Too many open files\n"),
              std::string::npos)
        << err;
}

// Mesa's software renderer starts its threads when it is made, and would wait
// for ever on those it could not start: the stacks do not fit in this space.
TEST_F(KelvorTest, RendererWhoseThreadsCannotStartShowsABoxAndExitsWithMinusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
    const std::optional<RendererLimits> gl = probeRenderer(display().name(), "opengl");
    if (!gl || gl->name != "opengl") GTEST_SKIP() << "no OpenGL renderer on this display";
    writeInput(opaqueRandomImage(37, 23, 3));
    readDrawnText();
    start({"input.png"}, {{"SDL_RENDER_DRIVER=opengl"}, {"prlimit", "--as=524288000", "--"}});
    const std::optional<TopLevelWindow> box = waitForMessageBox();
    if (!box) {
        // Where fewer processors mean fewer threads, they may all fit: the
        // program then runs as usual and ends on Escape, and never hangs.
        ASSERT_TRUE(openMainWindow()) << "stderr: " << programStderr();
        press("Escape");
        const ExitStatus status = waitForExit(10s);
        ASSERT_TRUE(status.exitedWith(0)) << "neither a box nor a working window: " << status.describe();
        GTEST_SKIP() << "the renderer's threads started within this space here";
    }
    EXPECT_EQ(box->title, "Renderer init error");
    EXPECT_TRUE(drewText("Couldn't start a thread: Resource temporarily unavailable"));
    dismissMessageBox(box->id);
    const ExitStatus status = waitForExit(10s);
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
}
