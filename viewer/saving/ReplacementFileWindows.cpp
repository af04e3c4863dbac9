// ReplacementFile on Windows: a file created with CREATE_NEW and shared with
// nobody beside the target, moved over it with MoveFileEx once flushed.

// rand_s is declared only when this comes before the first <stdlib.h>, and
// SetFileInformationByHandle needs Vista's API level.
#define _CRT_RAND_S
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601
#endif

#include "saving/ReplacementFile.h"

#include "WindowsText.h"
#include "saving/TemporaryName.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace {
HANDLE handleOf(intptr_t file);
bool randomBytes(unsigned char (&random)[kRandomBytes]);
void deleteThroughHandle(HANDLE handle);
}  // namespace

ReplacementFile::ReplacementFile(const std::string& target) {
    std::string directory, name;
    splitPath(target, "/\\", directory, name);
    target_ = target;
    // A file the user made read-only is refused as the final move would
    // refuse it, but before anything is written. (Its permissions, an access
    // list, are not copied: the new file gets the directory's inherited one.)
    const DWORD existing = GetFileAttributesW(widen(target_).c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) &&
        !(existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        fail(systemText(ERROR_ACCESS_DENIED));
        return;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        unsigned char random[kRandomBytes];
        if (!randomBytes(random)) {
            fail("no random numbers for a temporary name");
            return;
        }
        temporary_ = directory + temporaryName(name, random);
        // No sharing: while the handle is open nobody else can open, rename or
        // remove the file. CREATE_NEW fails on any existing name, a link included.
        const HANDLE created = CreateFileW(widen(temporary_).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        file_ = reinterpret_cast<intptr_t>(created);
        if (created != INVALID_HANDLE_VALUE) break;
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            temporary_.clear();
            fail(systemText(code));
            return;
        }
    }
    if (file_ == kNoFile) {
        temporary_.clear();
        fail(systemText(ERROR_FILE_EXISTS));
        return;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(file_), &info)) {
        fail(systemText(GetLastError()));
        return;
    }
    volume_ = info.dwVolumeSerialNumber;
    index_ = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

ReplacementFile::~ReplacementFile() {
    if (file_ != kNoFile) {
        deleteThroughHandle(handleOf(file_));
        CloseHandle(handleOf(file_));
        return;
    }
    if (committed_ || temporary_.empty()) return;
    // The rename failed after the handle was closed: the name is opened again
    // and removed only if it is still the file made here.
    const HANDLE again = CreateFileW(widen(temporary_).c_str(), DELETE | FILE_READ_ATTRIBUTES,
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
        if (!WriteFile(handleOf(file_), bytes, chunk, &written, nullptr)) return fail(systemText(GetLastError()));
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
    if (!SetFilePointerEx(handleOf(file_), distance, &position, method)) return fail(systemText(GetLastError()));
    return position.QuadPart;
}

int ReplacementFile::commit() {
    if (!error_.empty()) return -1;
    if (!FlushFileBuffers(handleOf(file_))) return fail(systemText(GetLastError()));
    // The file must be closed to be moved, since it shares nothing.
    CloseHandle(handleOf(file_));
    file_ = kNoFile;
    // Write-through: the call returns once the move is on disk.
    if (!MoveFileExW(widen(temporary_).c_str(), widen(target_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return fail(systemText(GetLastError()));
    }
    committed_ = true;
    return 0;
}

namespace {
HANDLE handleOf(intptr_t file) { return reinterpret_cast<HANDLE>(file); }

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
