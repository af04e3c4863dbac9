// Decoding in this process, where there is no fork (Windows): the same
// result and the same rules on what is opened, but no limit holds a hostile
// file back.
#include "decoding/ImageDecoding.h"

#include "WindowsText.h"
#include "decoding/ImageLayout.h"
#include "decoding/Orientation.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <windows.h>

namespace {
SurfacePtr refuse(const std::string& reason);
FILE* openRegularFile(const char* path);
}  // namespace

// Nothing runs meanwhile: the file is opened and decoded when the caller
// asks for the image.
struct StartedDecode::Pending {
    std::string path;
    DecodeLimits limits;
    StreamDecoder decoder;
};

StartedDecode::StartedDecode(std::unique_ptr<Pending> pending) : pending_(std::move(pending)) {}
StartedDecode::StartedDecode(StartedDecode&&) noexcept = default;
StartedDecode& StartedDecode::operator=(StartedDecode&&) noexcept = default;
StartedDecode::~StartedDecode() = default;

StartedDecode startDecode(const char* path, const DecodeLimits& limits, StreamDecoder decoder) {
    return StartedDecode(std::make_unique<StartedDecode::Pending>(StartedDecode::Pending{path, limits, decoder}));
}

SurfacePtr finishDecode(StartedDecode started) {
    const StartedDecode::Pending& pending = *started.pending_;
    const char* path = pending.path.c_str();
    FILE* file = openRegularFile(path);
    if (!file) return nullptr;
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (!stream) {
        std::fclose(file);
        return nullptr;
    }
    const ImageLayout layout = readImageLayout(stream, pending.limits.memoryBytes);
    const SurfacePtr loaded = decodeWithLayout(layout, stream, path, pending.decoder, pending.limits.memoryBytes);
    if (!loaded) return nullptr;
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!image) return nullptr;
    return turnUpright(std::move(image), stepsToUpright(layout.orientation));
}

namespace {
SurfacePtr refuse(const std::string& reason) {
    SDL_SetError("%s", reason.c_str());
    return nullptr;
}

// What is read is what was checked: the handle opened here. A directory opens
// too (backup semantics), so that it is refused for what it is; a device
// (CON, COM1, NUL) or a pipe opens without a read, and is refused before one
// could block. Null with SDL's error set.
FILE* openRegularFile(const char* path) {
    const HANDLE handle =
        CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        refuse("Couldn't open " + std::string(path) + ": " + systemText(GetLastError()));
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        refuse(std::string(path) + " is not a regular file");
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        refuse(std::string(path) + " could not be decoded: " + std::strerror(errno));
        return nullptr;
    }
    FILE* file = _fdopen(fd, "rb");
    if (!file) {
        refuse(std::string(path) + " could not be decoded: " + std::strerror(errno));
        _close(fd);
    }
    return file;
}
}  // namespace
