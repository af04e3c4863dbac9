#include "SaveImage.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// The image writers do not all notice a write that fails part way (a full
// disk, a size limit), so every write goes through this stream, which
// remembers a short one, and a seek that fails flushing buffered bytes.
struct WriteCheck {
    SDL_RWops* file;
    bool failed;
    int reason;  // errno of the first failure
};

void noteFailure(WriteCheck& check) {
    if (check.failed) return;
    check.failed = true;
    check.reason = errno;
}

WriteCheck& checkOf(SDL_RWops* stream) { return *static_cast<WriteCheck*>(stream->hidden.unknown.data1); }

Sint64 checkedSize(SDL_RWops* stream) { return SDL_RWsize(checkOf(stream).file); }
Sint64 checkedSeek(SDL_RWops* stream, Sint64 offset, int whence) {
    const Sint64 position = SDL_RWseek(checkOf(stream).file, offset, whence);
    if (position < 0) noteFailure(checkOf(stream));
    return position;
}
size_t checkedRead(SDL_RWops* stream, void* data, size_t size, size_t count) {
    return SDL_RWread(checkOf(stream).file, data, size, count);
}
size_t checkedWrite(SDL_RWops* stream, const void* data, size_t size, size_t count) {
    WriteCheck& check = checkOf(stream);
    const size_t written = SDL_RWwrite(check.file, data, size, count);
    if (written != count) noteFailure(check);
    return written;
}
// The file is closed by its owner, who looks at the result.
int checkedClose(SDL_RWops*) { return 0; }

struct StreamDeleter {
    void operator()(SDL_RWops* stream) const { SDL_FreeRW(stream); }
};

int encode(SDL_Surface* image, SDL_RWops* stream, ImageFileFormat format) {
    if (format == ImageFileFormat::Bmp) return SDL_SaveBMP_RW(image, stream, 0);
    IMG_Init(IMG_INIT_PNG);
    const int result = IMG_SavePNG_RW(image, stream, 0);
    IMG_Quit();
    return result;
}

// "<what> <name>: <the system's reason>", the reason left out when there is none.
int failWith(const char* what, const char* name, int reason) {
    if (reason == 0) return SDL_SetError("%s %s", what, name);
    return SDL_SetError("%s %s: %s", what, name, std::strerror(reason));
}

// The user knows the file by `shownName`, not by the temporary `path`.
int writeImage(SDL_Surface* image, const char* path, const char* shownName, ImageFileFormat format) {
    errno = 0;
    WriteCheck check{SDL_RWFromFile(path, "wb"), false, 0};
    if (!check.file) return failWith("Couldn't write", shownName, errno);
    const std::unique_ptr<SDL_RWops, StreamDeleter> stream(SDL_AllocRW());
    int result = -1;
    if (stream) {
        stream->size = checkedSize;
        stream->seek = checkedSeek;
        stream->read = checkedRead;
        stream->write = checkedWrite;
        stream->close = checkedClose;
        stream->hidden.unknown.data1 = &check;
        result = encode(image, stream.get(), format);
    }
    // Closing flushes the last buffered bytes, which can fail too.
    errno = 0;
    if (SDL_RWclose(check.file) != 0) noteFailure(check);
    // A short write is what went wrong even when the encoder then failed on
    // something else (a seek back to fill in a header, say).
    if (check.failed) return failWith("Couldn't write all of", shownName, check.reason);
    return result == 0 ? 0 : -1;
}

// The data must be on disk before the rename makes it the only copy.
int flushToDisk(const char* path) {
#ifndef _WIN32
    const int fd = open(path, O_RDONLY);
    if (fd < 0 || fsync(fd) != 0) {
        if (fd >= 0) close(fd);
        return SDL_SetError("Couldn't flush %s to disk", path);
    }
    close(fd);
#else
    (void)path;
#endif
    return 0;
}
}  // namespace

int saveImageFile(SDL_Surface* image, const char* path, ImageFileFormat format) {
    const std::string temporary = std::string(path) + ".part";
    if (writeImage(image, temporary.c_str(), path, format) != 0 || flushToDisk(temporary.c_str()) != 0) {
        std::remove(temporary.c_str());
        return -1;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        return SDL_SetError("Couldn't replace %s: %s", path, error.message().c_str());
    }
    return 0;
}
