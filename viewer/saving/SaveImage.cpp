#include "saving/SaveImage.h"

#include "saving/ReplacementFile.h"

#include <SDL_image.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {
// The encoders write through this stream into the replacement file, which
// remembers the first write or seek that fails and why: not every encoder
// notices a short write (a full disk, a size limit), and none can say why.
ReplacementFile& fileOf(SDL_RWops* stream) { return *static_cast<ReplacementFile*>(stream->hidden.unknown.data1); }

Sint64 streamSize(SDL_RWops*) { return -1; }
Sint64 streamSeek(SDL_RWops* stream, Sint64 offset, int whence) {
    const int origin = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return fileOf(stream).seek(offset, origin);
}
// Output only: nothing is ever read back.
size_t streamRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t streamWrite(SDL_RWops* stream, const void* data, size_t size, size_t count) {
    return fileOf(stream).write(data, size * count) == 0 ? count : 0;
}
// The file belongs to saveImageFile, which commits or discards it.
int streamClose(SDL_RWops*) { return 0; }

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

int saveError(const char* path, const std::string& reason) {
    return SDL_SetError("Couldn't save %s: %s", path, reason.c_str());
}
}  // namespace

int saveImageFile(SDL_Surface* image, const char* path, ImageFileFormat format) {
    ReplacementFile file(path);
    if (!file.error().empty()) return saveError(path, file.error());
    const std::unique_ptr<SDL_RWops, StreamDeleter> stream(SDL_AllocRW());
    if (!stream) return saveError(path, SDL_GetError());
    stream->size = streamSize;
    stream->seek = streamSeek;
    stream->read = streamRead;
    stream->write = streamWrite;
    stream->close = streamClose;
    stream->hidden.unknown.data1 = &file;
    // The system's reason comes first: an encoder that sees a write fail
    // reports only that it did.
    const int encoded = encode(image, stream.get(), format);
    if (!file.error().empty()) return saveError(path, file.error());
    if (encoded != 0) return saveError(path, SDL_GetError());
    if (file.commit() != 0) return saveError(path, file.error());
    return 0;
}
