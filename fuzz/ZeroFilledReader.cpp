/*
 * Wraps SDL's reader over constant memory in a second SDL_RWops whose read zeroes whatever part of
 * the buffer the inner one left unfilled. Seek and size go straight through, writes are refused,
 * and the inner stream travels in the outer one's data1 until close frees both.
 */
#include "ZeroFilledReader.h"

#include <cstring>

namespace {

SDL_RWops* inner(SDL_RWops* reader) { return static_cast<SDL_RWops*>(reader->hidden.unknown.data1); }

size_t readOrZero(SDL_RWops* reader, void* buffer, size_t size, size_t count) {
    // Counted in whole objects: if 2 of 5 objects of 4 bytes arrive, bytes 8 to 19 are zeroed and
    // 2 is returned.
    const size_t done = SDL_RWread(inner(reader), buffer, size, count);
    // Loaders ask for zero-sized objects too (rows of an image 0 wide), with
    // a null buffer: there is then nothing to fill.
    if (done < count && size > 0) std::memset(static_cast<char*>(buffer) + done * size, 0, (count - done) * size);
    return done;
}

size_t refuseWrite(SDL_RWops*, const void*, size_t, size_t) {
    SDL_SetError("zeroFilledReader is read-only");
    return 0;
}

Sint64 seekInner(SDL_RWops* reader, Sint64 offset, int whence) { return SDL_RWseek(inner(reader), offset, whence); }

Sint64 sizeOfInner(SDL_RWops* reader) { return SDL_RWsize(inner(reader)); }

int closeBoth(SDL_RWops* reader) {
    // The inner stream is reached through the reader, so it goes first.
    const int result = SDL_RWclose(inner(reader));
    SDL_FreeRW(reader);
    return result;
}

}  // namespace

SDL_RWops* zeroFilledReader(const void* data, std::size_t size) {
    SDL_RWops* bytes = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!bytes) return nullptr;
    SDL_RWops* reader = SDL_AllocRW();
    if (!reader) {
        SDL_RWclose(bytes);
        return nullptr;
    }
    reader->size = sizeOfInner;
    reader->seek = seekInner;
    reader->read = readOrZero;
    reader->write = refuseWrite;
    reader->close = closeBoth;
    reader->type = SDL_RWOPS_UNKNOWN;
    reader->hidden.unknown.data1 = bytes;
    return reader;
}
