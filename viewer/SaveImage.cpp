#include "SaveImage.h"

#include <SDL_image.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
int writeImage(SDL_Surface* image, const char* path, ImageFileFormat format) {
    if (format == ImageFileFormat::Png) {
        IMG_Init(IMG_INIT_PNG);
        const int result = IMG_SavePNG(image, path);
        IMG_Quit();
        return result;
    }
    SDL_RWops* stream = SDL_RWFromFile(path, "wb");
    if (!stream) return -1;
    return SDL_SaveBMP_RW(image, stream, 1);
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
