// Saving: S writes kelvor_out.png, Ctrl+S kelvor_out.bmp, each save replaces
// the file, and a save that fails says so and leaves the earlier file whole.
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {
using Expected = std::function<TestImage(const TestImage&)>;

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}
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
    Save, SaveKeysTest,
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

class FailedSaveTest : public KelvorTest, public ::testing::WithParamInterface<FailedSaveCase> {};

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

    press(std::string("n ") + c.key);
    const std::optional<TopLevelWindow> box = waitForMessageBox();
    ASSERT_TRUE(box) << "no message box; stderr: " << programStderr();
    EXPECT_EQ(box->title, "Save error");
    EXPECT_TRUE(drewText(std::string("Couldn't write ") + c.file + ": Permission denied"));
    dismissMessageBox(box->id);
    // The program goes on after the box: a filter and Escape still work.
    press("n Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(c.file)), in)) << "the earlier file";
    chmod(directory().c_str(), 0755);
}

// The write itself fails part way, as on a full disk: the program may not
// leave a shortened file in the place of the earlier one, nor litter the directory.
TEST_P(FailedSaveTest, WriteFailingPartWayShowsSaveErrorAndKeepsTheEarlierFile) {
    const FailedSaveCase& c = GetParam();
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 63));
    readDrawnText();
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    press(c.key);
    ASSERT_TRUE(sameImage(waitForImageFile(c.file), in)) << "the first save";
    const std::set<std::string> before = filesIn(directory());
    // Both files are over 3 KiB.
    ASSERT_TRUE(program().limitFileSize(1024));

    press(std::string("n ") + c.key);
    const std::optional<TopLevelWindow> box = waitForMessageBox();
    ASSERT_TRUE(box) << "no message box; stderr: " << programStderr();
    EXPECT_EQ(box->title, "Save error");
    EXPECT_TRUE(drewText(std::string("Couldn't write all of ") + c.file + ": File too large"));
    dismissMessageBox(box->id);
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(c.file)), in)) << "the earlier file";
    EXPECT_EQ(filesIn(directory()), before);
}

INSTANTIATE_TEST_SUITE_P(Save, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{"Png", "s", kPngOutput},
                                           FailedSaveCase{"Bmp", "ctrl+s", kBmpOutput}),
                         [](const auto& info) { return std::string(info.param.label); });
