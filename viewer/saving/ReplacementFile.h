#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

// A new file that takes the place of a target in one step once it is whole.
//
// It is created exclusively in the target's directory, so it lives on the
// same file system and the final rename is atomic: at every moment the target
// is either the earlier file or this one, complete. No link is ever followed
// or truncated, since the file is always new: on Linux it has no name at all
// until it is complete (O_TMPFILE), elsewhere an unguessable one opened with
// O_EXCL | O_NOFOLLOW. Permissions are those of a plain create under the umask.
//
// A file that is not committed is removed by the destructor; only this file,
// never whatever else has come to hold its name.
//
// Operations return 0 or -1; after the first failure every later call fails
// too, and error() holds the system's text for the call that failed. While the
// file exists, a write past the process's file size limit fails like this too
// instead of ending the program (SIGXFSZ is ignored, then restored).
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
    int fail(const std::string& reason);

    std::string error_;
    bool committed_ = false;
#ifdef _WIN32
    void* handle_;
    std::wstring target_;
    std::wstring temporary_;
    // The created file's identity, to tell it from a file put at its name later.
    uint32_t volume_ = 0;
    uint64_t index_ = 0;
#else
    int directory_ = -1;
    int fd_ = -1;
    std::string targetName_;
    // Empty while the file has no name.
    std::string temporaryName_;
    // The created file's identity, to tell it from a file put at its name later.
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    struct sigaction fileSizeSignal_ = {};
#endif
};
