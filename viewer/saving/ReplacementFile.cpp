#ifdef _WIN32
// rand_s is declared only when this comes before the first <stdlib.h>, and
// SetFileInformationByHandle needs Vista's API level.
#define _CRT_RAND_S
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif
#endif

#include "saving/ReplacementFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __APPLE__
#include <sys/random.h>
#endif
#endif

namespace {
// Another program can hold a name only by chance, one in 2^128 per try; a few
// tries cover a directory that is full of planted names.
constexpr int kNameAttempts = 16;
constexpr size_t kRandomBytes = 16;

// ".kelvor_out.png.<32 hex digits>.tmp": hidden, and plainly this save's.
std::string temporaryName(const std::string& targetName, const unsigned char (&random)[kRandomBytes]) {
    static const char kHex[] = "0123456789abcdef";
    std::string name = "." + targetName + ".";
    for (unsigned char byte : random) {
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return name + ".tmp";
}

// Splits a path at its last separator; a bare name has an empty directory.
void splitPath(const std::string& path, const char* separators, std::string& directory, std::string& name) {
    const size_t slash = path.find_last_of(separators);
    if (slash == std::string::npos) {
        directory.clear();
        name = path;
    } else {
        directory = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}
}  // namespace

int ReplacementFile::fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    return -1;
}

#ifdef _WIN32

namespace {
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], length);
    return wide;
}

// The system's text for an error code, in UTF-8, without its closing full stop.
std::string systemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0) {
        const int size =
            WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        utf8.resize(static_cast<size_t>(size > 0 ? size : 0));
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
    }
    LocalFree(text);
    while (!utf8.empty() && std::strchr("\r\n. ", utf8.back())) utf8.pop_back();
    return utf8.empty() ? "error " + std::to_string(code) : utf8;
}

bool randomBytes(unsigned char (&random)[kRandomBytes]) {
    for (size_t i = 0; i < kRandomBytes; i += sizeof(unsigned int)) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) return false;
        std::memcpy(random + i, &value, sizeof value);
    }
    return true;
}

// Removes the file behind `handle` itself, not whatever a name refers to.
void deleteThroughHandle(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}
}  // namespace

ReplacementFile::ReplacementFile(const std::string& target) : handle_(INVALID_HANDLE_VALUE) {
    std::string directory, name;
    splitPath(target, "/\\", directory, name);
    target_ = widen(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomBytes];
        if (!randomBytes(random)) {
            fail("no random numbers for a temporary name");
            return;
        }
        temporary_ = widen(directory + temporaryName(name, random));
        // No sharing: while the handle is open nobody else can open, rename or
        // remove the file. CREATE_NEW fails on any existing name, a link included.
        handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) break;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            temporary_.clear();
            fail(systemText(code));
            return;
        }
    }
    if (handle_ == INVALID_HANDLE_VALUE) {
        temporary_.clear();
        fail(systemText(ERROR_FILE_EXISTS));
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_, &info)) {
        fail(systemText(GetLastError()));
        return;
    }
    volume_ = info.dwVolumeSerialNumber;
    index_ = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

ReplacementFile::~ReplacementFile() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        deleteThroughHandle(handle_);
        CloseHandle(handle_);
        return;
    }
    if (committed_ || temporary_.empty()) return;
    // The rename failed after the handle was closed: the name is opened again
    // and removed only if it is still the file made here.
    const HANDLE again = CreateFileW(temporary_.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (again == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(again, &info) && info.dwVolumeSerialNumber == volume_ &&
        ((static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == index_) {
        deleteThroughHandle(again);
    }
    CloseHandle(again);
}

int ReplacementFile::write(const void* data, size_t size) {
    if (!error_.empty()) return -1;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_, bytes, chunk, &written, nullptr)) return fail(systemText(GetLastError()));
        if (written == 0) return fail(systemText(ERROR_WRITE_FAULT));
        bytes += written;
        size -= written;
    }
    return 0;
}

int64_t ReplacementFile::seek(int64_t offset, int whence) {
    if (!error_.empty()) return -1;
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle_, distance, &position, method)) return fail(systemText(GetLastError()));
    return position.QuadPart;
}

int ReplacementFile::commit() {
    if (!error_.empty()) return -1;
    if (!FlushFileBuffers(handle_)) return fail(systemText(GetLastError()));
    // The file must be closed to be moved, since it shares nothing.
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    // Write-through: the call returns once the move is on disk.
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(systemText(GetLastError()));
    }
    committed_ = true;
    return 0;
}

#else

namespace {
std::string systemText(int code) { return std::strerror(code); }

#ifdef O_TMPFILE
// An unnamed file is given a name through its entry in /proc.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
#endif
}  // namespace

ReplacementFile::ReplacementFile(const std::string& target) {
    // Left as it is, the signal ends the program at a write past the limit,
    // with the image unsaved; ignored, the write fails with EFBIG.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &fileSizeSignal_);
    std::string directory;
    splitPath(target, "/", directory, targetName_);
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
#ifdef O_TMPFILE
    // The file system may not support unnamed files, and without /proc one
    // cannot be named later: then a named file is made instead.
    fd_ = openat(directory_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    struct stat entry;
    if (fd_ >= 0 && lstat(procPath(fd_).c_str(), &entry) != 0) {
        close(fd_);
        fd_ = -1;
    }
#endif
    for (int attempt = 0; fd_ < 0 && attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomBytes];
        if (getentropy(random, sizeof random) != 0) {
            fail(systemText(errno));
            return;
        }
        const std::string name = temporaryName(targetName_, random);
        fd_ = openat(directory_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporaryName_ = name;
        } else if (errno != EEXIST) {
            fail(systemText(errno));
            return;
        }
    }
    struct stat created;
    if (fd_ < 0 || fstat(fd_, &created) != 0) {
        fail(systemText(fd_ < 0 ? EEXIST : errno));
        return;
    }
    device_ = static_cast<uint64_t>(created.st_dev);
    inode_ = static_cast<uint64_t>(created.st_ino);
}

ReplacementFile::~ReplacementFile() {
    // A name the file was given is removed only while it still refers to the
    // file made here: nothing that another program put there is ever removed.
    struct stat named;
    if (!committed_ && !temporaryName_.empty() &&
        fstatat(directory_, temporaryName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<uint64_t>(named.st_dev) == device_ && static_cast<uint64_t>(named.st_ino) == inode_) {
        unlinkat(directory_, temporaryName_.c_str(), 0);
    }
    if (fd_ >= 0) close(fd_);
    if (directory_ >= 0) close(directory_);
    sigaction(SIGXFSZ, &fileSizeSignal_, nullptr);
}

int ReplacementFile::write(const void* data, size_t size) {
    if (!error_.empty()) return -1;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, bytes, size);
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
    const off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) return fail(systemText(errno));
    return static_cast<int64_t>(position);
}

int ReplacementFile::commit() {
    if (!error_.empty()) return -1;
    // The data must be on disk before the rename makes it the only copy.
    if (fsync(fd_) != 0) return fail(systemText(errno));
#ifdef O_TMPFILE
    // A name of its own first: a link cannot replace an existing name.
    for (int attempt = 0; temporaryName_.empty() && attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomBytes];
        if (getentropy(random, sizeof random) != 0) return fail(systemText(errno));
        const std::string name = temporaryName(targetName_, random);
        if (linkat(AT_FDCWD, procPath(fd_).c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryName_ = name;
        } else if (errno != EEXIST) {
            return fail(systemText(errno));
        }
    }
    if (temporaryName_.empty()) return fail(systemText(EEXIST));
#endif
    // Replaces whatever the target is, a link included, never what a link points to.
    if (renameat(directory_, temporaryName_.c_str(), directory_, targetName_.c_str()) != 0) {
        return fail(systemText(errno));
    }
    committed_ = true;
    // EINVAL: a file system that cannot flush a directory, and has nothing to
    // flush. EBADF: a directory opened only as a path, which cannot be flushed.
    if (fsync(directory_) != 0 && errno != EINVAL && errno != EBADF) return fail(systemText(errno));
    return 0;
}

#endif
