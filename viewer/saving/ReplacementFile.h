#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A new file that takes the place of a target in one step once it is whole.
//
// It is created exclusively in the target's directory, so it lives on the
// same file system and the final rename is atomic: at every moment the target
// is either the earlier file or this one, complete. No link is ever followed
// or truncated, since the file is always new: on Linux it has no name at all
// until it is complete (O_TMPFILE), elsewhere an unguessable one opened with
// O_EXCL | O_NOFOLLOW (CREATE_NEW without sharing on Windows).
//
// A regular file at the target passes on its permission bits, and its group
// where the user may give it (POSIX); without one the file gets a plain
// create's permissions under the umask. A target the user may not write is
// refused with the system's text for it ("Permission denied" on POSIX) before
// anything is made: one whose mode lets nobody write (chmod a-w, which binds
// the superuser too), one the system says this user may not write, and on
// Windows one with the read-only attribute. A second hard link to the old
// file keeps the old contents: the target's name gets the new file, the old
// one is not written.
//
// A file that is not committed is removed by the destructor; only this file,
// never whatever else has come to hold its name.
//
// Operations return 0 or -1; after the first failure every later call fails
// too, and error() holds the system's text for the call that failed. While the
// file exists, a write past the process's file size limit fails like this too
// instead of ending the program (POSIX: SIGXFSZ is ignored, then restored).
//
// ReplacementFilePosix.cpp and ReplacementFileWindows.cpp implement it; the
// build takes the one for its system.
class ReplacementFile {
public:
    // `target` is a path in UTF-8; a bare name lives in the working directory.
    explicit ReplacementFile(const std::string& target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Writes all `size` bytes at the current position.
    int write(const void* data, size_t size);
    // Moves the position as lseek does (SEEK_SET, SEEK_CUR, SEEK_END) and
    // returns the new one, or -1.
    int64_t seek(int64_t offset, int whence);
    // Flushes the data to disk, renames the file over the target and flushes
    // the directory, so that the new file survives a power cut.
    int commit();

    // Empty while every call has succeeded.
    const std::string& error() const { return error_; }

private:
    static constexpr intptr_t kNoFile = -1;

    int fail(const std::string& reason);

    std::string error_;
    bool committed_ = false;
    // The open file: a descriptor on POSIX, a HANDLE on Windows.
    intptr_t file_ = kNoFile;
    // POSIX: the target's directory, which every later call is relative to.
    int directory_ = -1;
    // POSIX: the names in that directory; Windows: the whole paths.
    std::string target_;
    // Empty while the file has no name.
    std::string temporary_;
    // The created file's identity (device and inode, or volume and index), to
    // tell it from a file put at its name later.
    uint64_t volume_ = 0;
    uint64_t index_ = 0;
};
