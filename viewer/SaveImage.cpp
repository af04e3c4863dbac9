#include "SaveImage.h"

#include <SDL_image.h>

#include <cstdio>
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
// remembers a short one.
struct WriteCheck {
    SDL_RWops* file;
    bool failed;
};

WriteCheck& checkOf(SDL_RWops* stream) { return *static_cast<WriteCheck*>(stream->hidden.unknown.data1); }

Sint64 checkedSize(SDL_RWops* stream) { return SDL_RWsize(checkOf(stream).file); }
Sint64 checkedSeek(SDL_RWops* stream, Sint64 offset, int whence) {
    return SDL_RWseek(checkOf(stream).file, offset, whence);
}
size_t checkedRead(SDL_RWops* stream, void* data, size_t size, size_t count) {
    return SDL_RWread(checkOf(stream).file, data, size, count);
}
size_t checkedWrite(SDL_RWops* stream, const void* data, size_t size, size_t count) {
    WriteCheck& check = checkOf(stream);
    const size_t written = SDL_RWwrite(check.file, data, size, count);
    if (written != count) check.failed = true;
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

int writeImage(SDL_Surface* image, const char* path, ImageFileFormat format) {
    WriteCheck check{SDL_RWFromFile(path, "wb"), false};
    if (!check.file) return -1;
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
    const bool closed = SDL_RWclose(check.file) == 0;
    if (result != 0) return -1;
    if (check.failed || !closed) return SDL_SetError("Couldn't write all of %s", path);
    return 0;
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
    if (writeImage(image, temporary.c_str(), format) != 0 || flushToDisk(temporary.c_str()) != 0) {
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
