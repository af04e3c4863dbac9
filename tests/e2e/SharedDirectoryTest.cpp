// Saving in a directory that others write too: links another user plants at
// every name a guess could reach are never followed, and two programs saving
// at once each leave a whole file of their own.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {
// The user "nobody", who plants the links.
constexpr const char* kOtherUserId = "65534";

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The old fixed temporary names, the target itself and names shaped like the
// program's own temporary files.
std::vector<std::string> guessableNames(const std::string& target) {
    return {target, target + ".part", target + ".tmp", "." + target + ".part",
            "." + target + ".00000000000000000000000000000000.tmp", "." + target + ".ffffffffffffffffffffffffffffffff.tmp"};
}
}  // namespace

// The directory is sticky and world-writable, like a shared temporary
// directory. Another user plants, at each guessable name, a symbolic link to a
// file of the victim's, a hard link to one, or a link to a name that does not
// exist yet; the victim saves both files twice.
TEST_F(KelvorTest, LinksPlantedByAnotherUserAreNeverFollowed) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 81));
    TempDirectory elsewhere;
    ASSERT_EQ(chmod(directory().c_str(), 01777), 0);
    ASSERT_EQ(chmod(elsewhere.path().c_str(), 0755), 0);
    std::string script = "set -e\n";
    int planted = 0;
    for (const std::string& target : {std::string(kPngOutput), std::string(kBmpOutput)}) {
        for (const std::string& name : guessableNames(target)) {
            const std::string victim = elsewhere.file("file-" + std::to_string(planted));
            // Writable by the other user too, since a hard link needs that.
            writeTextFile(victim, "the victim's file " + std::to_string(planted) + "\n");
            ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
            switch (planted++ % 3) {
            case 0:
                script += "ln -s " + quoted(victim) + " " + quoted(file(name)) + "\n";
                break;
            case 1:
                script += "ln " + quoted(victim) + " " + quoted(file(name)) + "\n";
                break;
            default:
                script += "ln -s " + quoted(elsewhere.file("made-through-a-link")) + " " + quoted(file(name)) + "\n";
                break;
            }
        }
    }
    // Root can be anyone; any other user plants the links itself.
    std::vector<std::string> plant = {"sh", "-c", script};
    if (geteuid() == 0) {
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to act as another user";
        plant.insert(plant.begin(), {"/usr/bin/setpriv", std::string("--reuid=") + kOtherUserId,
                                     std::string("--regid=") + kOtherUserId, "--clear-groups", "--"});
    }
    const CommandResult planting = runCommand(plant, display().name());
    ASSERT_TRUE(planting.status.exitedWith(0)) << planting.err;
    const DirectorySnapshot elsewhereBefore = snapshotOf(elsewhere.path());
    const DirectorySnapshot before = snapshotOfProgramFiles(directory());

    const ExitStatus status = runWithKeys("input.png", "s ctrl+s n s ctrl+s Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(describeChanges(elsewhereBefore, snapshotOf(elsewhere.path())), "");
    EXPECT_EQ(describeChanges(before, snapshotOfProgramFiles(directory()), {kPngOutput, kBmpOutput}), "");
    for (const char* target : {kPngOutput, kBmpOutput}) {
        struct stat saved;
        ASSERT_EQ(lstat(file(target).c_str(), &saved), 0) << target;
        EXPECT_TRUE(S_ISREG(saved.st_mode) && saved.st_nlink == 1) << target << " is not a file of its own";
        EXPECT_EQ(saved.st_uid, geteuid()) << target;
        EXPECT_TRUE(sameImage(loadImage(file(target)), opaque(literalNegative(in)))) << target;
    }
}

namespace {
struct Instance {
    std::unique_ptr<ChildProcess> process;
    WindowId window = 0;
};
}  // namespace

class TwoInstancesTest : public KelvorTest {
protected:
    // Starts the program on `input` and waits for its window.
    Instance open(const std::string& input, const std::string& tag) {
        Instance instance{startInstance({input}, tag)};
        const std::optional<WindowId> id =
            x().waitForSteadyWindow(kWindowTitle, instance.process->pid(), std::chrono::milliseconds(250), kWindowTimeout);
        if (id) instance.window = *id;
        return instance;
    }
    // Presses S and Escape in the window.
    void saveAndQuit(const Instance& instance) {
        x().focus(instance.window);
        press("s Escape");
    }
    // The PNG one instance saves alone, byte for byte.
    std::string savedAlone(const std::string& input, const std::string& tag) {
        Instance alone = open(input, tag);
        EXPECT_NE(alone.window, 0u) << tag << " opened no window";
        if (alone.window == 0) return "";
        saveAndQuit(alone);
        EXPECT_TRUE(alone.process->waitForExit(kExitTimeout).exitedWith(0)) << tag;
        const std::string bytes = readTextFile(file(kPngOutput));
        std::filesystem::remove(file(kPngOutput));
        return bytes;
    }
};

// Two programs save into one directory at once, over rounds that start them
// at varied offsets: at every moment the target is one whole file of one of
// them, as it saves it alone, and neither reports a failure.
TEST_F(TwoInstancesTest, TargetIsAlwaysOneWholeFileOfOneOfThem) {
    // Large enough that the two saves overlap.
    const TestImage a = writeInput(opaqueRandomImage(1500, 1000, 82), "a.png");
    const TestImage b = writeInput(opaqueRandomImage(1500, 1000, 83), "b.png");
    const std::string aloneA = savedAlone("a.png", "a");
    const std::string aloneB = savedAlone("b.png", "b");
    ASSERT_FALSE(aloneA.empty());
    ASSERT_FALSE(aloneB.empty());
    ASSERT_NE(aloneA, aloneB);
    const DirectorySnapshot before = snapshotOfProgramFiles(directory());

    const std::chrono::milliseconds offsets[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(60),
                                                 std::chrono::milliseconds(150), std::chrono::milliseconds(300)};
    for (size_t round = 0; round < std::size(offsets); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Instance first = open(round % 2 ? "b.png" : "a.png", "first");
        Instance second = open(round % 2 ? "a.png" : "b.png", "second");
        ASSERT_NE(first.window, 0u);
        ASSERT_NE(second.window, 0u);
        saveAndQuit(first);
        std::this_thread::sleep_for(offsets[round]);
        saveAndQuit(second);
        // Every state of the target while they save, until both have ended.
        const auto wholeFileOfOne = [&] {
            const std::string bytes = readTextFile(file(kPngOutput));
            if (bytes == aloneA || bytes == aloneB) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the target is neither program's file but " << bytes.size()
                                                 << " other bytes";
        };
        const auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
        while ((first.process->running() || second.process->running()) && std::chrono::steady_clock::now() < deadline) {
            if (fileExists(file(kPngOutput))) {
                ASSERT_TRUE(wholeFileOfOne());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(wholeFileOfOne()) << "at the end";
        EXPECT_TRUE(first.process->waitForExit(kExitTimeout).exitedWith(0)) << "a save failed or hung";
        EXPECT_TRUE(second.process->waitForExit(kExitTimeout).exitedWith(0)) << "a save failed or hung";
        EXPECT_EQ(describeChanges(before, snapshotOfProgramFiles(directory()), {kPngOutput}), "") << "litter";
    }
}
