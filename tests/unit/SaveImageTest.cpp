// Saving into a directory that holds an earlier file, links or a directory in
// the target's place, and saves that fail: the target ends as a regular file
// holding the image or stays as it was, a failure's text names the file and
// the system's reason, and nothing else in or beside the directory changes.
#include "saving/SaveImage.h"

#include "DirectorySnapshot.h"
#include "ImageFiles.h"
#include "TempDirectory.h"
#include "TestImage.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>

namespace {
// Puts things at the target's name and into the directory beside it.
using Prepare = void (*)(const std::string& target, const std::string& outside);

void earlierFile(const std::string& target, const std::string&) { writeTextFile(target, "an older file\n"); }
void linkToOutsideFile(const std::string& target, const std::string& outside) {
    writeTextFile(outside + "/precious", "not to be touched\n");
    ASSERT_EQ(symlink((outside + "/precious").c_str(), target.c_str()), 0);
}
void hardLinkToOutsideFile(const std::string& target, const std::string& outside) {
    writeTextFile(outside + "/precious", "not to be touched\n");
    ASSERT_EQ(link((outside + "/precious").c_str(), target.c_str()), 0);
}
void danglingLink(const std::string& target, const std::string& outside) {
    ASSERT_EQ(symlink((outside + "/made-through-a-link").c_str(), target.c_str()), 0);
}
// The name the program once wrote its temporary file under.
void linksAtOldTemporaryName(const std::string& target, const std::string& outside) {
    earlierFile(target, outside);
    writeTextFile(outside + "/precious", "not to be touched\n");
    ASSERT_EQ(symlink((outside + "/precious").c_str(), (target + ".part").c_str()), 0);
}
void directoryAtTarget(const std::string& target, const std::string&) {
    std::filesystem::create_directory(target);
    writeTextFile(target + "/inside", "kept\n");
}
}  // namespace

constexpr mode_t kModeAsMade = static_cast<mode_t>(-1);

struct SaveFileCase {
    const char* label;
    // Below the working directory.
    const char* name;
    Prepare prepare;
    // Null when the save succeeds.
    const char* reason;
    // Above 0: the process cannot write a file larger than this, as on a full disk.
    rlim_t fileSizeLimit;
    // The earlier file's mode, set after `prepare` (these tests run as root
    // too, whom only a mode without any write bit stops), and the saved
    // file's: by default a new file's, 0666 under the umask 027.
    mode_t earlierMode = kModeAsMade;
    mode_t savedMode = 0640;
};

inline void PrintTo(const SaveFileCase& c, std::ostream* out) { *out << c.label; }
inline void PrintTo(ImageFileFormat format, std::ostream* out) { *out << (format == ImageFileFormat::Png ? "Png" : "Bmp"); }

constexpr SaveFileCase kSaveFileCases[] = {
    {"NewFile", "kelvor_out", nullptr, nullptr, 0},
    {"ReplacesEarlierFile", "kelvor_out", earlierFile, nullptr, 0},
    {"ReplacesLinkNotWhatItPointsTo", "kelvor_out", linkToOutsideFile, nullptr, 0},
    {"ReplacesHardLinkNotItsFile", "kelvor_out", hardLinkToOutsideFile, nullptr, 0},
    {"ReplacesDanglingLinkCreatingNothingElse", "kelvor_out", danglingLink, nullptr, 0},
    {"IgnoresLinkAtOldTemporaryName", "kelvor_out", linksAtOldTemporaryName, nullptr, 0},
    {"DirectoryAtTargetStays", "kelvor_out", directoryAtTarget, "Is a directory", 0},
    {"MissingDirectory", "missing/kelvor_out", nullptr, "No such file or directory", 0},
    {"WriteFailingPartWayKeepsEarlierFile", "kelvor_out", earlierFile, "File too large", 1024},
    // The earlier file's permission bits pass on, whatever the umask; one that
    // nobody may write was made read-only and stays as it is.
    {"KeepsPrivateMode", "kelvor_out", earlierFile, nullptr, 0, 0600, 0600},
    {"KeepsModeWiderThanTheUmask", "kelvor_out", earlierFile, nullptr, 0, 0664, 0664},
    {"KeepsWriteOnlyMode", "kelvor_out", earlierFile, nullptr, 0, 0220, 0220},
    {"RefusesReadOnlyFile", "kelvor_out", earlierFile, "Permission denied", 0, 0444},
    {"RefusesOwnerOnlyReadableFile", "kelvor_out", earlierFile, "Permission denied", 0, 0400},
    {"RefusesFileWithNoPermissions", "kelvor_out", earlierFile, "Permission denied", 0, 0000},
};

// Where the system lets a file be made without a name, a save makes one; the
// other way, a file under an unguessable name, is taken where it does not.
enum class TemporaryFile { Unnamed, Named };
inline void PrintTo(TemporaryFile kind, std::ostream* out) { *out << (kind == TemporaryFile::Named ? "Named" : "Unnamed"); }

class SaveImageFileTest
    : public ::testing::TestWithParam<std::tuple<SaveFileCase, ImageFileFormat, TemporaryFile>> {
protected:
    void SetUp() override {
        if (std::get<2>(GetParam()) == TemporaryFile::Named) {
            // With its own descriptors hidden in /proc, a process cannot give an
            // unnamed file a name, so the save takes the named way.
            if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", ownDescriptors_.c_str(), "tmpfs", 0, "size=16k") != 0) {
                GTEST_SKIP() << "cannot hide /proc/self/fd in a mount namespace of this process's own";
            }
            hidden_ = true;
            struct stat entry;
            ASSERT_NE(lstat("/proc/self/fd/0", &entry), 0) << "/proc/self/fd is still there";
        }
        // An umask other than the usual one, to see that it applies.
        savedUmask_ = umask(027);
    }
    void TearDown() override {
        umask(savedUmask_);
        if (hidden_) umount(ownDescriptors_.c_str());
    }

    TempDirectory work;
    TempDirectory outside;

private:
    const std::string ownDescriptors_ = "/proc/" + std::to_string(getpid()) + "/fd";
    bool hidden_ = false;
    mode_t savedUmask_ = 0;
};

TEST_P(SaveImageFileTest, TargetHoldsTheImageOrStaysAndNothingElseChanges) {
    const SaveFileCase& c = std::get<0>(GetParam());
    const ImageFileFormat format = std::get<1>(GetParam());
    const std::string target = work.file(c.name) + (format == ImageFileFormat::Png ? ".png" : ".bmp");
    if (c.prepare) c.prepare(target, outside.path());
    if (c.earlierMode != kModeAsMade) {
        ASSERT_EQ(chmod(target.c_str(), c.earlierMode), 0);
    }
    const DirectorySnapshot workBefore = snapshotOf(work.path());
    const DirectorySnapshot outsideBefore = snapshotOf(outside.path());
    const TestImage image = opaqueRandomImage(37, 23, 71);
    const TestSurface surface = toSurface(image);

    rlimit savedLimit{};
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    if (c.fileSizeLimit > 0) {
        // SIGXFSZ is left as it is: the save itself keeps it from ending the process.
        const rlimit limit{c.fileSizeLimit, savedLimit.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    const int result = saveImageFile(surface.get(), target.c_str(), format);
    const std::string error = SDL_GetError();
    setrlimit(RLIMIT_FSIZE, &savedLimit);

    const std::string relativeTarget = target.substr(work.path().size() + 1);
    EXPECT_EQ(describeChanges(outsideBefore, snapshotOf(outside.path())), "") << "beside the directory";
    if (c.reason) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(error, "Couldn't save " + target + ": " + c.reason);
        EXPECT_EQ(describeChanges(workBefore, snapshotOf(work.path())), "");
        return;
    }
    ASSERT_EQ(result, 0) << error;
    EXPECT_EQ(describeChanges(workBefore, snapshotOf(work.path()), {relativeTarget}), "");
    struct stat saved;
    ASSERT_EQ(lstat(target.c_str(), &saved), 0);
    EXPECT_TRUE(S_ISREG(saved.st_mode)) << "not a regular file";
    EXPECT_EQ(saved.st_nlink, 1u);
    EXPECT_EQ(saved.st_mode & 07777, c.savedMode);
    const std::optional<TestImage> loaded = loadImage(target);
    ASSERT_TRUE(loaded) << "the file does not load";
    EXPECT_TRUE(*loaded == image);
}

INSTANTIATE_TEST_SUITE_P(Save, SaveImageFileTest,
                         ::testing::Combine(::testing::ValuesIn(kSaveFileCases),
                                            ::testing::Values(ImageFileFormat::Png, ImageFileFormat::Bmp),
                                            ::testing::Values(TemporaryFile::Unnamed, TemporaryFile::Named)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) == ImageFileFormat::Png ? "Png" : "Bmp") +
                                    (std::get<2>(info.param) == TemporaryFile::Named ? "Named" : "");
                         });
