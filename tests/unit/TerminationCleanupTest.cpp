// A save's temporary file when a signal ends the program: removed when it has
// a name, gone with the process when it has none. Each case runs in a child
// process of its own, which ends by the signal.
#include "Termination.h"
#include "saving/ReplacementFile.h"

#include "DirectorySnapshot.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

namespace {
constexpr int kCannotHideProc = 77;
constexpr int kNoNamedFile = 78;
constexpr int kSignalReturned = 79;

// Without /proc an unnamed file cannot be given a name, so the file is named
// from the start, as on file systems without O_TMPFILE.
bool hideProc() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") == 0;
}

bool holdsNamedTemporary(const std::string& directory) {
    for (const auto& entry : snapshotOf(directory)) {
        if (entry.first.rfind(".kelvor_out.png.", 0) == 0) return true;
    }
    return false;
}
}  // namespace

struct CleanupCase {
    const char* label;
    bool named;
    int signal;
};
inline void PrintTo(const CleanupCase& c, std::ostream* out) { *out << c.label; }

class TerminationCleanupTest : public ::testing::TestWithParam<CleanupCase> {};

TEST_P(TerminationCleanupTest, SignalDuringASaveLeavesTheDirectoryAsItWas) {
    const CleanupCase& c = GetParam();
    TempDirectory work;
    const std::string target = work.file("kelvor_out.png");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (c.named && (geteuid() != 0 || !hideProc())) _exit(kCannotHideProc);
        // A runner started in the background ignores SIGINT, which would stay ignored.
        signal(c.signal, SIG_DFL);
        installTerminationHandlers();
        ReplacementFile file(target);
        const char bytes[] = "part of an image";
        file.write(bytes, sizeof bytes);
        if (c.named != holdsNamedTemporary(work.path())) _exit(kNoNamedFile);
        raise(c.signal);
        _exit(kSignalReturned);
    }
    int waitStatus = 0;
    ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
    if (WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kCannotHideProc) {
        GTEST_SKIP() << "cannot hide /proc in a mount namespace of the child's own";
    }
    ASSERT_FALSE(WIFEXITED(waitStatus)) << "exit status " << WEXITSTATUS(waitStatus);
    ASSERT_TRUE(WIFSIGNALED(waitStatus));
    EXPECT_EQ(WTERMSIG(waitStatus), c.signal);
    EXPECT_TRUE(snapshotOf(work.path()).empty()) << describeChanges({}, snapshotOf(work.path()));
}

INSTANTIATE_TEST_SUITE_P(Termination, TerminationCleanupTest,
                         ::testing::Values(CleanupCase{"NamedSigterm", true, SIGTERM},
                                           CleanupCase{"NamedSigint", true, SIGINT},
                                           CleanupCase{"NamedSighup", true, SIGHUP},
                                           CleanupCase{"UnnamedSigterm", false, SIGTERM}),
                         [](const auto& info) { return std::string(info.param.label); });
