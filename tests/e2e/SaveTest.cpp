// Saving: S writes kelvor_out.png, Ctrl+S kelvor_out.bmp, each save replaces
// the file, and a save that fails says so and leaves the earlier file whole.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {
using Expected = std::function<TestImage(const TestImage&)>;
}  // namespace

struct SaveCase {
    const char* label;
    const char* keys;
    // Null: that file must not exist.
    Expected png;
    Expected bmp;
};
inline void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.label; }

class SaveKeysTest : public KelvorTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveKeysTest, FilesHoldTheImageOfTheirLastSave) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 61));
    // A file from an earlier run is replaced.
    writeTextFile(file(kPngOutput), "an older file\n");
    writeTextFile(file(kBmpOutput), "an older file\n");
    const ExitStatus status = runWithKeys("input.png", std::string(GetParam().keys) + " Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    const SaveCase& c = GetParam();
    if (c.png) {
        EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(c.png(in)))) << kPngOutput;
    } else {
        EXPECT_EQ(readTextFile(file(kPngOutput)), "an older file\n");
    }
    if (c.bmp) {
        EXPECT_TRUE(sameImage(loadImage(file(kBmpOutput)), opaque(c.bmp(in)))) << kBmpOutput;
    } else {
        EXPECT_EQ(readTextFile(file(kBmpOutput)), "an older file\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    PortableSave, SaveKeysTest,
    ::testing::Values(SaveCase{"Png", "s", unchanged, nullptr}, SaveCase{"Bmp", "ctrl+s", nullptr, unchanged},
                      SaveCase{"BmpWithRightCtrl", "n Control_R+s", nullptr, literalNegative},
                      SaveCase{"SecondPngReplacesFirst", "s n s", literalNegative, nullptr},
                      SaveCase{"BothFormatsTwice", "s ctrl+s n s ctrl+s", literalNegative, literalNegative},
                      SaveCase{"EachFormatItsOwnImage", "g ctrl+s ctrl+z s", unchanged, literalGrayscale}),
    [](const auto& info) { return std::string(info.param.label); });

struct FailedSaveCase {
    const char* label;
    const char* key;
    const char* file;
};
inline void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.label; }

class FailedSaveTest : public KelvorTest, public ::testing::WithParamInterface<FailedSaveCase> {
protected:
    // After a first save the next one fails: the box names the file and the
    // system's reason, the program goes on, and `watched` is as it was.
    void expectFailedSave(const std::string& reason, const std::string& watched) {
        const FailedSaveCase& c = GetParam();
        const DirectorySnapshot before = snapshotOfProgramFiles(watched);
        press(std::string("n ") + c.key);
        const std::optional<TopLevelWindow> box = waitForMessageBox();
        ASSERT_TRUE(box) << "no message box; stderr: " << programStderr();
        EXPECT_EQ(box->title, "Save error");
        EXPECT_TRUE(drewText(std::string("Couldn't save ") + c.file + ": " + reason));
        dismissMessageBox(box->id);
        EXPECT_EQ(describeChanges(before, snapshotOfProgramFiles(watched)), "");
        // The program goes on after the box: a filter and Escape still work.
        press("n Escape");
        const ExitStatus status = waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    }
};

// The working directory becomes read-only after a first save. The program runs
// as an unprivileged user when the tests run as root, since root writes anyway.
TEST_P(FailedSaveTest, UnwritableDirectoryShowsSaveErrorAndKeepsTheEarlierFile) {
    const FailedSaveCase& c = GetParam();
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 62));
    readDrawnText();
    if (!startUnprivileged({"input.png"})) GTEST_SKIP() << "cannot run the program as an unprivileged user";
    ASSERT_TRUE(openMainWindow());
    press(c.key);
    ASSERT_TRUE(sameImage(waitForImageFile(c.file), in)) << "the first save";
    ASSERT_EQ(chmod(directory().c_str(), 0555), 0);
    expectFailedSave("Permission denied", directory());
    chmod(directory().c_str(), 0755);
}

// The file's permissions are the user's: a save over a private file keeps it
// private, and one over a file made read-only (chmod a-w, which binds even
// root, as these tests often run) is refused and leaves it as it was.
TEST_P(FailedSaveTest, FileKeepsItsModeAndOneMadeReadOnlyIsRefused) {
    const FailedSaveCase& c = GetParam();
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 66));
    readDrawnText();
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    press(c.key);
    ASSERT_TRUE(sameImage(waitForImageFile(c.file), in)) << "the first save";
    ASSERT_EQ(chmod(file(c.file).c_str(), 0600), 0);
    const TestImage grey = literalGrayscale(in);
    press(std::string("g ") + c.key);
    // The earlier file loads too: the save is done once the file holds the new image.
    for (int i = 0; i < 500; ++i) {
        const std::optional<TestImage> saved = loadImage(file(c.file));
        if (saved && *saved == grey) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(sameImage(loadImage(file(c.file)), grey)) << "the second save";
    struct stat saved {};
    ASSERT_EQ(stat(file(c.file).c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, 0600u);
    ASSERT_EQ(chmod(file(c.file).c_str(), 0444), 0);
    expectFailedSave("Permission denied", directory());
}

// A directory one may write in but not list, such as a drop box, takes a
// save as it takes any file made there.
TEST_P(FailedSaveTest, DirectoryThatCannotBeListedStillTakesTheSave) {
    const FailedSaveCase& c = GetParam();
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 65));
    if (!startUnprivileged({"input.png"})) GTEST_SKIP() << "cannot run the program as an unprivileged user";
    ASSERT_TRUE(openMainWindow());
    ASSERT_EQ(chmod(directory().c_str(), 0333), 0);
    press(std::string(c.key) + " Escape");
    const ExitStatus status = waitForExit();
    chmod(directory().c_str(), 0755);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(c.file)), in)) << "stderr: " << programStderr();
}

// The write itself fails part way: the program may not leave a shortened file
// in the place of the earlier one, nor litter the directory, nor remove
// directories of others that have names like its temporary files.
TEST_P(FailedSaveTest, WriteFailingPartWayShowsSaveErrorAndKeepsTheEarlierFile) {
    const FailedSaveCase& c = GetParam();
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 63));
    for (const std::string& name : {std::string(c.file) + ".part", "." + std::string(c.file) + ".part",
                                    "." + std::string(c.file) + ".00000000000000000000000000000000.tmp"}) {
        std::filesystem::create_directory(file(name));
    }
    std::filesystem::create_directory(file(std::string(c.file) + ".tmp"));
    writeTextFile(file(std::string(c.file) + ".tmp/inside"), "another program's\n");
    readDrawnText();
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    press(c.key);
    ASSERT_TRUE(sameImage(waitForImageFile(c.file), in)) << "the first save";
    // Both files are over 3 KiB.
    ASSERT_TRUE(program().limitFileSize(1024));
    expectFailedSave("File too large", directory());
}

// A full disk: the working directory is a small file system of the program's
// own, in a mount namespace of its own, which the test fills after a first save.
TEST_P(FailedSaveTest, FullDiskShowsNoSpaceLeftAndKeepsTheEarlierFile) {
    const FailedSaveCase& c = GetParam();
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 64));
    std::filesystem::create_directory(file("disk"));
    // Root mounts in a namespace of its own; anyone else also maps to root in a user namespace.
    std::vector<std::string> unshare = {"unshare", "--mount", "--propagation", "private"};
    if (geteuid() != 0) unshare.insert(unshare.begin() + 1, "--map-root-user");
    std::vector<std::string> probe = unshare;
    probe.insert(probe.end(), {"mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", file("disk")});
    if (!runCommand(probe, display().name()).status.exitedWith(0)) {
        GTEST_SKIP() << "cannot mount a file system in a namespace of its own";
    }
    RunOptions options;
    options.runUnder = unshare;
    options.runUnder.insert(options.runUnder.end(),
                            {"sh", "-c", "mount -t tmpfs -o size=256k tmpfs disk && cd disk && exec \"$0\" \"$@\""});
    readDrawnText();
    start({"../input.png"}, options);
    ASSERT_TRUE(openMainWindow());
    // The program's own view of its directory, while it runs.
    const std::string disk = "/proc/" + std::to_string(program().pid()) + "/root" + file("disk");
    press(c.key);
    std::optional<TestImage> first;
    for (int i = 0; i < 500 && !first; ++i) {
        first = loadImage(disk + "/" + c.file);
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(sameImage(first, in)) << "the first save";
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    expectFailedSave("No space left on device", disk);
}

INSTANTIATE_TEST_SUITE_P(Save, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{"Png", "s", kPngOutput},
                                           FailedSaveCase{"Bmp", "ctrl+s", kBmpOutput}),
                         [](const auto& info) { return std::string(info.param.label); });
