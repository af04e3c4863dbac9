/*
 * Puts a forwarding SDL_RWops between SDL_image and the real stream. The wrapper keeps the inner
 * stream in its hidden data, where the callbacks find it; size, seek and close pass through, while
 * reads pad with zeros and writes fail.
 */
#include "decoding/ImageReader.h"

#include <SDL_image.h>

#include <cstring>

namespace {
SDL_RWops* innerOf(SDL_RWops* reader);
size_t readOrZero(SDL_RWops* reader, void* buffer, size_t size, size_t count);
size_t refuseWrite(SDL_RWops*, const void*, size_t, size_t);
Sint64 seekInner(SDL_RWops* reader, Sint64 offset, int whence);
Sint64 sizeOfInner(SDL_RWops* reader);
int closeBoth(SDL_RWops* reader);
}  // namespace

SDL_Surface* loadImageStream(SDL_RWops* stream, const char* name) {
    const char* dot = SDL_strrchr(name, '.');
    // The 1 makes SDL_image close the wrapper, and with it the inner stream, whether or not the
    // load succeeds.
    return IMG_LoadTyped_RW(zeroFilledAtEnd(stream), 1, dot ? dot + 1 : nullptr);
}

SDL_Surface* loadImageFile(const char* path) { return loadImageStream(SDL_RWFromFile(path, "rb"), path); }

SDL_RWops* zeroFilledAtEnd(SDL_RWops* inner) {
    if (!inner) return nullptr;
    SDL_RWops* reader = SDL_AllocRW();
    if (!reader) {
        // The inner stream was taken over on entry, so it is closed even when no wrapper can be
        // made.
        SDL_RWclose(inner);
        return nullptr;
    }
    reader->size = sizeOfInner;
    reader->seek = seekInner;
    reader->read = readOrZero;
    reader->write = refuseWrite;
    reader->close = closeBoth;
    reader->type = SDL_RWOPS_UNKNOWN;
    reader->hidden.unknown.data1 = inner;
    return reader;
}

namespace {
SDL_RWops* innerOf(SDL_RWops* reader) { return static_cast<SDL_RWops*>(reader->hidden.unknown.data1); }

size_t readOrZero(SDL_RWops* reader, void* buffer, size_t size, size_t count) {
    // With size 4, count 10 and 7 objects read, bytes 28 to 39 become zero, including any part of
    // an eighth object.
    const size_t done = SDL_RWread(innerOf(reader), buffer, size, count);
    // Zero-sized objects may come with a null buffer (rows of an empty image).
    if (done < count && size > 0) std::memset(static_cast<char*>(buffer) + done * size, 0, (count - done) * size);
    return done;
}

size_t refuseWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("image files are opened for reading only");
    return 0;
}

Sint64 seekInner(SDL_RWops* reader, Sint64 offset, int whence) { return SDL_RWseek(innerOf(reader), offset, whence); }

Sint64 sizeOfInner(SDL_RWops* reader) { return SDL_RWsize(innerOf(reader)); }

int closeBoth(SDL_RWops* reader) {
    // The inner pointer is stored in the wrapper, so this must come before the wrapper is freed.
    const int result = SDL_RWclose(innerOf(reader));
    SDL_FreeRW(reader);
    return result;
}
}  // namespace
