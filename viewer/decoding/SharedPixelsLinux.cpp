// The pixels' shared memory object on Linux: a memfd, which takes seals.
#include "decoding/SharedPixels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace {
// Every change of the object's size or contents, and of its seals.
constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;
// The converted copy's size at most, but for a single row longer than it.
constexpr size_t kBandBytes = size_t{1} << 20;

std::optional<size_t> objectBytes(int width, int height);
bool convertInto(SDL_Surface* image, void* pixels);
bool copyConverted(SDL_Surface* part, int first, const SDL_Surface* image, void* pixels);
bool failed();
void unmapPixels(void* pixels, size_t bytes);
}  // namespace

int createPixelObject(size_t mostBytes) {
    // The child could not size the object past the file size limit.
    rlimit fileSize{};
    const bool sizable = getrlimit(RLIMIT_FSIZE, &fileSize) != 0 || fileSize.rlim_cur == RLIM_INFINITY ||
                         fileSize.rlim_cur >= mostBytes;
    if (!sizable) return -1;
    return memfd_create("kelvor-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
}

bool putPixels(int object, SDL_Surface* image) {
    const std::optional<size_t> bytes = objectBytes(image->w, image->h);
    if (!bytes) {
        SDL_OutOfMemory();
        errno = ENOMEM;
        return false;
    }
    if (ftruncate(object, static_cast<off_t>(*bytes)) != 0) return failed();
    if (*bytes > 0) {
        void* pixels = mmap(nullptr, *bytes, PROT_READ | PROT_WRITE, MAP_SHARED, object, 0);
        if (pixels == MAP_FAILED) return failed();
        const bool converted = convertInto(image, pixels);
        // No writable mapping may remain: the write seal is refused while one does.
        munmap(pixels, *bytes);
        if (!converted) return false;
    }
    return sealPixels(object);
}

SurfacePtr pixelsToWrite(int object, int width, int height) {
    const std::optional<size_t> bytes = objectBytes(width, height);
    if (!bytes || *bytes == 0) {
        SDL_OutOfMemory();
        errno = ENOMEM;
        return nullptr;
    }
    if (ftruncate(object, static_cast<off_t>(*bytes)) != 0) return failed(), nullptr;
    void* pixels = mmap(nullptr, *bytes, PROT_READ | PROT_WRITE, MAP_SHARED, object, 0);
    if (pixels == MAP_FAILED) return failed(), nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, 4 * width, kFormat);
    if (!surface) {
        munmap(pixels, *bytes);
        return nullptr;
    }
    return SurfacePtr(surface, SdlDeleter{unmapPixels, pixels, *bytes});
}

bool sealPixels(int object) { return fcntl(object, F_ADD_SEALS, kAllSeals) == 0 || failed(); }

TakenPixels takePixels(int object, int width, int height) {
    TakenPixels taken;
    const std::optional<size_t> bytes = objectBytes(width, height);
    // The seals first: once they hold, the size read next is the size for good.
    const int seals = fcntl(object, F_GET_SEALS);
    struct stat info {};
    if (!bytes || seals < 0 || (seals & kAllSeals) != kAllSeals || fstat(object, &info) != 0 ||
        !S_ISREG(info.st_mode) || info.st_size < 0 || static_cast<uint64_t>(info.st_size) != *bytes) {
        return taken;
    }
    taken.consistent = true;
    // Private and writable: the surface is one like any other to its users,
    // a write copies only its page and never reaches the object, and the
    // mapping counts as the process's data, as an image on the heap would.
    void* pixels = nullptr;
    if (*bytes > 0) {
        pixels = mmap(nullptr, *bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, object, 0);
        if (pixels == MAP_FAILED) {
            SDL_OutOfMemory();
            return taken;
        }
        // Mapped in at once, resident as an image on the heap is: the viewer
        // counts it so in its own size, and reads all of it soon after.
        // Older C libraries' headers lack the advice; the pages then come in
        // as they are first read.
#if defined(MADV_POPULATE_READ)
        madvise(pixels, *bytes, MADV_POPULATE_READ);
#endif
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, 4 * width, kFormat);
    if (!surface) {
        if (pixels) munmap(pixels, *bytes);
        return taken;
    }
    taken.image = SurfacePtr(surface, SdlDeleter{pixels ? unmapPixels : nullptr, pixels, *bytes});
    return taken;
}

namespace {
// The bytes of width x height pixels, in rows that SDL's pitch can describe
// and in a file this system can size.
std::optional<size_t> objectBytes(int width, int height) {
    if (width < 0 || height < 0 || static_cast<uint64_t>(width) > INT_MAX / 4) return std::nullopt;
    const uint64_t bytes = uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (bytes > SIZE_MAX || bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return std::nullopt;
    return static_cast<size_t>(bytes);
}

// In one pass where SDL_ConvertSurfaceFormat's pixels are a plain conversion
// of each pixel: a format without a palette, a colour key or RLE. It turns a
// palette's and a key's transparency into alpha by steps of its own, so for
// those its result is copied, band by band of rows: a copy of the whole image
// would not fit beside the image and the object within the memory limit. A
// band converts as its rows in the whole image do, with the image's palette
// and key.
bool convertInto(SDL_Surface* image, void* pixels) {
    const int pitch = 4 * image->w;
    const Uint32 format = image->format->format;
    if (!SDL_ISPIXELFORMAT_INDEXED(format) && !SDL_HasColorKey(image) && !SDL_HasSurfaceRLE(image)) {
        return SDL_ConvertPixels(image->w, image->h, format, image->pixels, image->pitch, kFormat, pixels, pitch) == 0;
    }
    if (SDL_HasSurfaceRLE(image)) return copyConverted(image, 0, image, pixels);
    Uint32 key = 0;
    const bool keyed = SDL_GetColorKey(image, &key) == 0;
    const int bandRows = static_cast<int>(std::max<size_t>(1, kBandBytes / static_cast<size_t>(pitch)));
    for (int y = 0; y < image->h; y += bandRows) {
        const SurfacePtr band(SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<char*>(image->pixels) + static_cast<size_t>(y) * image->pitch, image->w,
            std::min(bandRows, image->h - y), image->format->BitsPerPixel, image->pitch, format));
        if (!band || (image->format->palette && SDL_SetSurfacePalette(band.get(), image->format->palette) != 0) ||
            (keyed && SDL_SetColorKey(band.get(), SDL_TRUE, key) != 0) || !copyConverted(band.get(), y, image, pixels)) {
            return false;
        }
    }
    return true;
}

// SDL_ConvertSurfaceFormat's pixels of `part`, rows `first` on of `image`, into the object's.
bool copyConverted(SDL_Surface* part, int first, const SDL_Surface* image, void* pixels) {
    const SurfacePtr converted(SDL_ConvertSurfaceFormat(part, kFormat, 0));
    if (!converted) return false;
    const size_t pitch = 4 * static_cast<size_t>(image->w);
    for (int y = 0; y < part->h; ++y) {
        std::memcpy(static_cast<char*>(pixels) + static_cast<size_t>(first + y) * pitch,
                    static_cast<const char*>(converted->pixels) + static_cast<size_t>(y) * converted->pitch, pitch);
    }
    return true;
}

// SDL's error from errno, which stays as it was.
bool failed() {
    const int saved = errno;
    SDL_SetError("%s", std::strerror(saved));
    errno = saved;
    return false;
}

void unmapPixels(void* pixels, size_t bytes) { munmap(pixels, bytes); }
}  // namespace
