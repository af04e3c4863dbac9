// Start-up and the end of a run: the command line, load failures, the icon,
// closing the window.
#include "DirectXlib.h"
#include "ImageFiles.h"
#include "KelvorTest.h"

#include "LiteralFilters.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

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
    EXPECT_EQ(x().waitForSize(window(), {300, 300}, 5s), XWindowSize({300, 300}));
    EXPECT_TRUE(sameImage(x().waitForPixels(window(), first, file(".shot.png"), 5s), first));
    press("Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(PortableStartup, SecondArgumentTest,
                         ::testing::Values(SecondArgument{"second.png", true}, SecondArgument{"missing.png", false}),
                         [](const auto& info) { return info.param.isImage ? "AnotherImage" : "MissingFile"; });

struct UnloadableFile {
    const char* label;
    // The name the program is given.
    const char* name;
    // Puts something under that name into the working directory; null leaves it missing.
    void (*make)(const std::string& path);
    // Runs the program as an unprivileged user, so that file permissions apply.
    bool unprivileged;
    // What the box says.
    const char* text;
};
inline void PrintTo(const UnloadableFile& c, std::ostream* out) { *out << c.label; }

namespace {
void writeText(const std::string& path) { writeTextFile(path, "This is not an image.\n"); }
void writeEmpty(const std::string& path) { writeTextFile(path, ""); }
void writeTruncatedPng(const std::string& path) {
    // Random pixels, so that the picture data is most of the file.
    writePng(opaqueRandomImage(64, 64, 7), path);
    const std::string whole = readTextFile(path);
    writeTextFile(path, whole.substr(0, whole.size() / 2));
}
// SDL_image's text for bytes that no loader takes.
constexpr const char* kUnsupported = "Unsupported image format";
void makeDirectory(const std::string& path) { std::filesystem::create_directory(path); }
void makeFifo(const std::string& path) { mkfifo(path.c_str(), 0644); }
void makeSymlinkLoop(const std::string& path) { std::filesystem::create_symlink(path, path); }
// A TGA of 0 x 2 pixels, which SDL_image reads as an empty image.
void writeZeroWideTga(const std::string& path) {
    writeTextFile(path, std::string("\0\0\2\0\0\0\0\0\0\0\0\0\0\0\2\0\x20\x20", 18));
}
void writeUnreadablePng(const std::string& path) {
    writePng(opaqueRandomImage(37, 23, 8), path);
    std::filesystem::permissions(path, std::filesystem::perms::none);
}
}  // namespace

class UnloadableFileTest : public KelvorTest, public ::testing::WithParamInterface<UnloadableFile> {};

TEST_P(UnloadableFileTest, ShowsImageInitErrorAndExitsWithMinusOne) {
    const UnloadableFile& c = GetParam();
    if (c.make) c.make(file(c.name));
    readDrawnText();
    if (!c.unprivileged) {
        start({c.name});
    } else if (!startUnprivileged({c.name})) {
        GTEST_SKIP() << "cannot run the program as an unprivileged user";
    }
    const std::optional<TopLevelWindow> box = waitForMessageBox();
    ASSERT_TRUE(box) << "no message box appeared; stderr: " << programStderr();
    EXPECT_EQ(box->title, "Image init error");
    EXPECT_TRUE(drewText(c.text));
    EXPECT_FALSE(x().waitForTitle(kWindowTitle, 0ms)) << "a main window was made for an unloadable file";
    dismissMessageBox(box->id);
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(255)) << status.describe();
    EXPECT_EQ(programStdout(), "");
    EXPECT_TRUE(x().topLevelWindows().empty()) << "a window outlived the program";
}

// The name's extension does not make a file an image, and neither does a
// PNG's start without the rest of it. Only regular files are opened, and
// opening never waits (a FIFO without a writer).
INSTANTIATE_TEST_SUITE_P(
    Startup, UnloadableFileTest,
    ::testing::Values(
        UnloadableFile{"TextFile", "image.png", writeText, false, kUnsupported},
        UnloadableFile{"TextNamedJpeg", "x.jpg", writeText, false, kUnsupported},
        UnloadableFile{"EmptyFile", "image.png", writeEmpty, false, kUnsupported},
        UnloadableFile{"MissingFile", "image.png", nullptr, false, "Couldn't open image.png: No such file or directory"},
        UnloadableFile{"TruncatedPng", "x.png", writeTruncatedPng, false, "Error reading the PNG file."},
        UnloadableFile{"Directory", "folder.png", makeDirectory, false, "folder.png is not a regular file"},
        UnloadableFile{"Fifo", "x.png", makeFifo, false, "x.png is not a regular file"},
        UnloadableFile{"SymlinkLoop", "x.png", makeSymlinkLoop, false,
                       "Couldn't open x.png: Too many levels of symbolic links"},
        UnloadableFile{"UnreadableFile", "x.png", writeUnreadablePng, true, "Couldn't open x.png: Permission denied"},
        UnloadableFile{"ZeroWideImage", "x.tga", writeZeroWideTga, false, "x.tga has no pixels (0 x 2)"}),
    [](const auto& info) { return std::string(info.param.label); });

class PortableUnloadableFileTest : public KelvorTest, public ::testing::WithParamInterface<UnloadableFile> {};

// The same rules where the decoding runs in the program itself (Windows, whose
// boxes' texts the tests cannot read): only a regular file is opened, a device
// name (CON, COM1, NUL) never blocks, and an image of no pixels opens no window.
TEST_P(PortableUnloadableFileTest, ShowsImageInitErrorBeforeAnyWindow) {
    const UnloadableFile& c = GetParam();
    if (c.make) c.make(file(c.name));
    start({c.name});
    // By its title: wine has windows of its own beside the program's.
    const auto box = x().waitForTitle("Image init error", kWindowTimeout);
    ASSERT_TRUE(box) << "no message box appeared; stderr: " << programStderr();
    EXPECT_FALSE(x().waitForTitle(kWindowTitle, 0ms)) << "a main window was made for an unloadable file";
    dismissMessageBox(*box);
    const ExitStatus status = waitForExit();
    EXPECT_NE(status.kind, ExitStatus::Kind::TimedOut) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(
    PortableStartup, PortableUnloadableFileTest,
    ::testing::Values(UnloadableFile{"MissingFile", "image.png", nullptr, false, ""},
                      UnloadableFile{"Directory", "folder.png", makeDirectory, false, ""},
                      UnloadableFile{"Console", "CON", nullptr, false, ""},
                      UnloadableFile{"SerialPort", "COM1", nullptr, false, ""},
                      UnloadableFile{"NullDevice", "NUL", nullptr, false, ""},
                      UnloadableFile{"ZeroWideImage", "x.tga", writeZeroWideTga, false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

using PortableStartupTest = KelvorTest;

// A name is bytes of UTF-8 passed through as they are: spaces and characters
// outside ASCII open like any other (on Windows, SDL's main wrapper hands it
// over as UTF-8).
TEST_F(PortableStartupTest, FileNameWithSpacesAndNonAsciiCharactersOpens) {
    const std::string name = "ünï cødé 画像.png";
    const TestImage in = writeInput(opaqueRandomImage(640, 480, 9), name);
    start({name});
    ASSERT_TRUE(openMainWindow());
    EXPECT_EQ(x().waitForSize(window(), {600, 450}, 5s), XWindowSize({600, 450}));
    press("n s Escape");
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(sameImage(loadImage(file(kPngOutput)), opaque(literalNegative(in))));
}

TEST_F(PortableStartupTest, CloseRequestEndsWithZero) {
    writeInput(opaqueRandomImage(37, 23, 3));
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    ASSERT_TRUE(sendCloseRequest(display().name(), window()));
    const ExitStatus status = waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

TEST_F(PortableStartupTest, EscapeEndsWithZero) {
    writeInput(opaqueRandomImage(37, 23, 4));
    const ExitStatus status = runWithKeys("input.png", "Escape");
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

enum class IconFile { Image, Missing, NotAnImage, TooLarge, Fifo };
inline void PrintTo(IconFile c, std::ostream* out) { *out << static_cast<int>(c); }

class IconTest : public KelvorTest, public ::testing::WithParamInterface<IconFile> {};

// The icon is optional: without a usable one the program works all the same.
TEST_P(IconTest, WindowHasIconOnlyFromAnImageFileAndWorksEitherWay) {
    const TestImage in = writeInput(opaqueRandomImage(37, 23, 5));
    std::remove(file("kvrico32.png").c_str());
    if (GetParam() == IconFile::Image) writePng(opaqueRandomImage(32, 32, 6), file("kvrico32.png"));
    if (GetParam() == IconFile::NotAnImage) writeTextFile(file("kvrico32.png"), "no icon here\n");
    // Too large for the X property that carries it: once the end of the program.
    if (GetParam() == IconFile::TooLarge) writePng(blankImage(2048, 2048, 0xFF336699u), file("kvrico32.png"));
    if (GetParam() == IconFile::Fifo) {
        ASSERT_EQ(mkfifo(file("kvrico32.png").c_str(), 0644), 0);
    }
    start({"input.png"});
    ASSERT_TRUE(openMainWindow());
    EXPECT_EQ(x().waitForSize(window(), {200, 200}, 5s), XWindowSize({200, 200}));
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

INSTANTIATE_TEST_SUITE_P(Startup, IconTest,
                         ::testing::Values(IconFile::Image, IconFile::Missing, IconFile::NotAnImage, IconFile::TooLarge,
                                           IconFile::Fifo),
                         [](const auto& info) {
                             switch (info.param) {
                             case IconFile::Image:
                                 return "IconImage";
                             case IconFile::Missing:
                                 return "NoIcon";
                             case IconFile::NotAnImage:
                                 return "IconNotAnImage";
                             case IconFile::TooLarge:
                                 return "IconTooLarge";
                             case IconFile::Fifo:
                                 return "IconFifo";
                             }
                             return "";
                         });
