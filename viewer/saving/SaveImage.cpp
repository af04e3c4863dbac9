#include "saving/SaveImage.h"

#include "saving/ReplacementFile.h"
#include "SdlHandles.h"
#include "parallel/UsableCpus.h"
#include "saving/PngEncoder.h"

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

// The rows in the byte order PNG stores (R, G, B, A), converted by SDL as
// the PNG save has always converted them.
int encodePngRows(SDL_Surface* image, SDL_RWops* stream, unsigned threads) {
    const SurfacePtr rgba(SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return -1;
    RgbaRows rows;
    rows.pixels = static_cast<const uint8_t*>(rgba->pixels);
    rows.pitch = static_cast<size_t>(rgba->pitch);
    rows.width = static_cast<uint32_t>(rgba->w);
    rows.height = static_cast<uint32_t>(rgba->h);
    const PngSink sink = [stream](const void* data, size_t size) {
        return SDL_RWwrite(stream, data, 1, size) == size ? 0 : -1;
    };
    std::string reason;
    if (encodePng(rows, threads == 0 ? usableCpus() : threads, sink, reason) != 0) {
        return SDL_SetError("%s", reason.c_str());
    }
    return 0;
}

int encode(SDL_Surface* image, SDL_RWops* stream, ImageFileFormat format, unsigned pngThreads) {
    if (format == ImageFileFormat::Bmp) return SDL_SaveBMP_RW(image, stream, 0);
    return encodePngRows(image, stream, pngThreads);
}

int saveError(const char* path, const std::string& reason) {
    return SDL_SetError("Couldn't save %s: %s", path, reason.c_str());
}
}  // namespace

int saveImageFile(SDL_Surface* image, const char* path, ImageFileFormat format, unsigned pngThreads) {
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
    const int encoded = encode(image, stream.get(), format, pngThreads);
    if (!file.error().empty()) return saveError(path, file.error());
    if (encoded != 0) return saveError(path, SDL_GetError());
    if (file.commit() != 0) return saveError(path, file.error());
    return 0;
}
