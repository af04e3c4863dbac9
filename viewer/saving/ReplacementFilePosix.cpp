// ReplacementFile on POSIX systems: an unnamed (O_TMPFILE) or unguessably
// named file beside the target, renamed over it once flushed, every call
// relative to the directory's descriptor.
#include "saving/ReplacementFile.h"

#include "TerminationPosix.h"
#include "saving/TemporaryName.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// What a replacement takes over from the file it replaces.
struct Inherited {
    bool exists = false;
    mode_t mode = 0;
    gid_t group = 0;
};

int fdOf(intptr_t file);
bool mayReplace(int directory, const std::string& name, const struct stat& existing);
void takeOver(int fd, const Inherited& old);
void ignoreFileSizeSignal();
void restoreFileSizeSignal();
std::string systemText(int code);
#ifdef O_TMPFILE
std::string procPath(int fd);
#endif
}  // namespace

ReplacementFile::ReplacementFile(const std::string& target) {
    ignoreFileSizeSignal();
    std::string directory;
    splitPath(target, "/", directory, target_);
    // Every later call is relative to this descriptor, so the file, its name
    // and the rename all stay in this one directory.
    const char* const path = directory.empty() ? "." : directory.c_str();
    directory_ = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
    // A directory one may write in but not list (a drop box) opens only as a
    // path, which serves every call but the directory's flush.
    if (directory_ < 0 && errno == EACCES) directory_ = open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (directory_ < 0) {
        fail(systemText(errno));
        return;
    }
    // An existing regular file passes its permissions on; a link or anything
    // else at the name is replaced as a new file would be.
    Inherited old;
    struct stat existing;
    if (fstatat(directory_, target_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode)) {
        if (!mayReplace(directory_, target_, existing)) {
            fail(systemText(EACCES));
            return;
        }
        old = {true, static_cast<mode_t>(existing.st_mode & 0777), existing.st_gid};
    }
    // Private to its owner until takeOver has set its group and mode.
    const mode_t createMode = old.exists ? (old.mode & 0700) : 0666;
#ifdef O_TMPFILE
    // The file system may not support unnamed files, and without /proc one
    // cannot be named later: then a named file is made instead.
    file_ = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    struct stat entry;
    if (file_ >= 0 && lstat(procPath(fdOf(file_)).c_str(), &entry) != 0) {
        close(fdOf(file_));
        file_ = kNoFile;
    }
#endif
    // A named file is registered for removal before a signal can end the program.
    const TerminationDeferred deferred;
    for (int attempt = 0; file_ < 0 && attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomBytes];
        if (getentropy(random, sizeof random) != 0) {
            fail(systemText(errno));
            return;
        }
        const std::string name = temporaryName(target_, random);
        file_ = openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (file_ >= 0) {
            temporary_ = name;
        } else if (errno != EEXIST) {
            fail(systemText(errno));
            return;
        }
    }
    struct stat created;
    if (file_ < 0 || fstat(fdOf(file_), &created) != 0) {
        fail(systemText(file_ < 0 ? EEXIST : errno));
        return;
    }
    volume_ = static_cast<uint64_t>(created.st_dev);
    index_ = static_cast<uint64_t>(created.st_ino);
    if (old.exists) takeOver(fdOf(file_), old);
    if (!temporary_.empty()) setTemporaryToRemove(directory_, temporary_.c_str(), volume_, index_);
}

ReplacementFile::~ReplacementFile() {
    // A name the file was given is removed only while it still refers to the
    // file made here: nothing that another program put there is ever removed.
    clearTemporaryToRemove();
    struct stat named;
    if (!committed_ && !temporary_.empty() &&
        fstatat(directory_, temporary_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<uint64_t>(named.st_dev) == volume_ && static_cast<uint64_t>(named.st_ino) == index_) {
        unlinkat(directory_, temporary_.c_str(), 0);
    }
    if (file_ >= 0) close(fdOf(file_));
    if (directory_ >= 0) close(directory_);
    restoreFileSizeSignal();
}

int ReplacementFile::write(const void* data, size_t size) {
    if (!error_.empty()) return -1;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fdOf(file_), bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return fail(systemText(errno));
        if (written == 0) return fail(systemText(EIO));
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

int64_t ReplacementFile::seek(int64_t offset, int whence) {
    if (!error_.empty()) return -1;
    const off_t position = lseek(fdOf(file_), static_cast<off_t>(offset), whence);
    if (position < 0) return fail(systemText(errno));
    return static_cast<int64_t>(position);
}

int ReplacementFile::commit() {
    if (!error_.empty()) return -1;
    // The data must be on disk before the rename makes it the only copy.
    if (fsync(fdOf(file_)) != 0) return fail(systemText(errno));
#ifdef O_TMPFILE
    // A name of its own first: a link cannot replace an existing name.
    const TerminationDeferred deferred;
    for (int attempt = 0; temporary_.empty() && attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomBytes];
        if (getentropy(random, sizeof random) != 0) return fail(systemText(errno));
        const std::string name = temporaryName(target_, random);
        if (linkat(AT_FDCWD, procPath(fdOf(file_)).c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            setTemporaryToRemove(directory_, temporary_.c_str(), volume_, index_);
        } else if (errno != EEXIST) {
            return fail(systemText(errno));
        }
    }
    if (temporary_.empty()) return fail(systemText(EEXIST));
#endif
    // Replaces whatever the target is, a link included, never what a link points to.
    if (renameat(directory_, temporary_.c_str(), directory_, target_.c_str()) != 0) {
        return fail(systemText(errno));
    }
    committed_ = true;
    clearTemporaryToRemove();
    // EINVAL: a file system that cannot flush a directory, and has nothing to
    // flush. EBADF: a directory opened only as a path, which cannot be flushed.
    if (fsync(directory_) != 0 && errno != EINVAL && errno != EBADF) return fail(systemText(errno));
    return 0;
}

namespace {
int fdOf(intptr_t file) { return static_cast<int>(file); }

// A file whose mode lets nobody write (chmod a-w) was made read-only on
// purpose, and even the superuser's save leaves it alone; otherwise the
// system decides, as for writing the file in place (owner, group, others
// and ACLs; the superuser may).
bool mayReplace(int directory, const std::string& name, const struct stat& existing) {
    if ((existing.st_mode & 0222) == 0) return false;
    // Any other failure (a read-only file system, say) is left to the calls
    // that make the new file, which report it.
    return faccessat(directory, name.c_str(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM);
}

// The old file's group where the user may give it (a group of theirs), and
// its permission bits. Where the group cannot be kept, the new group gets no
// more than everybody else.
void takeOver(int fd, const Inherited& old) {
    mode_t mode = old.mode;
    struct stat created;
    const bool sameGroup = fchown(fd, static_cast<uid_t>(-1), old.group) == 0 ||
                           (fstat(fd, &created) == 0 && created.st_gid == old.group);
    if (!sameGroup) {
        const mode_t othersAsGroup = static_cast<mode_t>((mode & 07) << 3);
        mode = (mode & ~static_cast<mode_t>(070)) | (mode & othersAsGroup);
    }
    // Should this fail, the file stays private to its owner.
    fchmod(fd, mode);
}

// SIGXFSZ is ignored while any replacement file exists, and its action from
// before the first is restored after the last. Left as it is, the signal ends
// the program at a write past the limit, with the image unsaved; ignored, the
// write fails with EFBIG.
int filesOpen = 0;
struct sigaction fileSizeSignal = {};

void ignoreFileSizeSignal() {
    if (filesOpen++ > 0) return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &fileSizeSignal);
}

void restoreFileSizeSignal() {
    if (--filesOpen == 0) sigaction(SIGXFSZ, &fileSizeSignal, nullptr);
}

std::string systemText(int code) { return std::strerror(code); }

#ifdef O_TMPFILE
// An unnamed file is given a name through its entry in /proc.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
#endif
}  // namespace
