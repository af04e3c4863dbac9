// Start-up and the end of a run: the command line, load failures, the icon,
// closing the window.
#include "DirectXlib.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <cstdio>

using namespace std::chrono_literals;

TEST_F(KelvorTest, WithoutArgumentPrintsUsageAndOpensNoWindow) {
    start({});
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(programStdout(), "Usage: kelvor filename\n");
    EXPECT_EQ(programStderr(), "");
    // The server logs every client; a tool's connection shows that it does.
    const CommandResult probe = runCommand({"xwininfo", "-root"}, display().name());
    ASSERT_TRUE(display().clientConnected(probe.pid)) << "the X server does not log its clients";
    EXPECT_FALSE(display().clientConnected(program().pid())) << "the program connected to the X server";
}

struct SecondArgument {
    const char* name;
    bool isImage;
};
inline void PrintTo(const SecondArgument& c, std::ostream* out) { *out << c.name; }

class SecondArgumentTest : public KelvorTest, public ::testing::WithParamInterface<SecondArgument> {};

TEST_P(SecondArgumentTest, OnlyTheFirstFileOpens) {
    const TestImage first = writeInput(opaqueRandomImage(300, 300, 11), "first.png");
    if (GetParam().isImage) writeInput(opaqueRandomImage(640, 480, 12), GetParam().name);
    start({"first.png", GetParam().name});
    ASSERT_TRUE(openMainWindow());
    EXPECT_EQ(x().waitForSize(window(), {300, 300}, 5s), WindowSize({300, 300}));
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), first, file(".shot.png"), 5s), first));
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(Startup, SecondArgumentTest,
                         ::testing::Values(SecondArgument{"second.png", true}, SecondArgument{"missing.png", false}),
                         [](const auto& info) { return info.param.isImage ? "AnotherImage" : "MissingFile"; });

struct UnloadableFile {
    const char* label;
    // Written into the file; null leaves the file missing.
    const char* content;
};
inline void PrintTo(const UnloadableFile& c, std::ostream* out) { *out << c.label; }

class UnloadableFileTest : public KelvorTest, public ::testing::WithParamInterface<UnloadableFile> {};

TEST_P(UnloadableFileTest, ShowsImageInitErrorAndExitsWithMinusOne) {
    if (GetParam().content) writeTextFile(file("image.png"), GetParam().content);
    start({"image.png"});
    const std::optional<TopLevelWindow> box = waitForMessageBox();
    ASSERT_TRUE(box) << "no message box appeared; stderr: " << programStderr();
    EXPECT_EQ(box->title, "Image init error");
    EXPECT_FALSE(x().waitForTitle(kWindowTitle, 0ms)) << "a main window was made for an unloadable file";
    dismissMessageBox(box->id);
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    EXPECT_EQ(programStdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Startup, UnloadableFileTest,
                         ::testing::Values(UnloadableFile{"TextFile", "This is not an image.\n"},
                                           UnloadableFile{"EmptyFile", ""}, UnloadableFile{"MissingFile", nullptr}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(KelvorTest, CloseRequestEndsWithZero) {
    writeInput(opaqueRandomImage(37, 23, 3));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    ASSERT_TRUE(sendCloseRequest(display().name(), window()));
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

TEST_F(KelvorTest, EscapeEndsWithZero) {
    writeInput(opaqueRandomImage(37, 23, 4));
    const ExitStatus status = runWithKeys("input.png", "Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

enum class IconFile { Image, Missing, NotAnImage };
inline void PrintTo(IconFile c, std::ostream* out) { *out << static_cast<int>(c); }

class IconTest : public KelvorTest, public ::testing::WithParamInterface<IconFile> {};

// The icon is optional: without a usable one the program works all the same.
TEST_P(IconTest, WindowHasIconOnlyFromAnImageFileAndWorksEitherWay) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 5));
    std::remove(file("kvrico32.png").c_str());
    if (GetParam() == IconFile::Image) writePng(opaqueRandomImage(32, 32, 6), file("kvrico32.png"));
    if (GetParam() == IconFile::NotAnImage) writeTextFile(file("kvrico32.png"), "no icon here\n");
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    EXPECT_EQ(x().waitForSize(window(), {200, 200}, 5s), WindowSize({200, 200}));
    press("n s");
    EXPECT_TRUE(sameImage(waitForImageFile(kPngOutput), literalNegative(in)));
    // Start-up has long finished once a key has been handled.
    const std::optional<std::string> icon = x().property(window(), "_NET_WM_ICON");
    if (GetParam() == IconFile::Image) {
        ASSERT_TRUE(icon) << "the window has no icon";
        EXPECT_NE(icon->find("32 x 32"), std::string::npos) << *icon;
    } else {
        EXPECT_FALSE(icon) << *icon;
    }
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(Startup, IconTest, ::testing::Values(IconFile::Image, IconFile::Missing, IconFile::NotAnImage),
                         [](const auto& info) {
                             switch (info.param) {
                             case IconFile::Image:
                                 return "IconImage";
                             case IconFile::Missing:
                                 return "NoIcon";
                             case IconFile::NotAnImage:
                                 return "IconNotAnImage";
                             }
                             return "";
                         });
