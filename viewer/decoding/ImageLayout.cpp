#include "decoding/ImageLayout.h"

#include "decoding/CmykJpeg.h"
#include "decoding/ExifOrientation.h"
#include "decoding/JpegMarkers.h"
#include "decoding/Orientation.h"
#include "decoding/TiffReading.h"

#include <cstdint>
#include <cstring>

namespace {
size_t readStreamAt(SDL_RWops* stream, uint64_t offset, void* buffer, size_t size) {
    if (offset > static_cast<uint64_t>(INT64_MAX) || SDL_RWseek(stream, static_cast<Sint64>(offset), RW_SEEK_SET) < 0) {
        return 0;
    }
    return SDL_RWread(stream, buffer, 1, size);
}

bool startsAsTiff(SDL_RWops* stream) {
    uint8_t magic[4];
    return readStreamAt(stream, 0, magic, sizeof magic) == sizeof magic &&
           (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0);
}

ImageLayout layoutOf(SDL_RWops* stream, size_t memoryBytes) {
    ImageLayout layout;
    const JpegMarkers jpeg = readJpegMarkers(
        [stream](uint64_t offset, void* buffer, size_t size) { return readStreamAt(stream, offset, buffer, size); });
    if (jpeg.isJpeg) {
        if (jpeg.components == 4) layout.reader = ImageLayout::Reader::CmykJpeg;
        layout.orientation = exifOrientation(jpeg.exif.data(), jpeg.exif.size());
        return layout;
    }
    if (!startsAsTiff(stream) || SDL_RWseek(stream, 0, RW_SEEK_SET) != 0) return layout;
    const TiffLayout tiff = readTiffLayout(stream, memoryBytes);
    if (tiff.straightAlpha) {
        layout.reader = ImageLayout::Reader::StraightAlphaTiff;
        layout.orientation = tiff.orientation;
    } else {
        layout.orientation = orientationAfterTiffReader(tiff.orientation);
    }
    return layout;
}

SDL_Surface* decodeAndClose(SurfacePtr (*reader)(SDL_RWops*, size_t), SDL_RWops* stream, size_t memoryBytes) {
    SurfacePtr image = reader(stream, memoryBytes);
    SDL_RWclose(stream);
    return image.release();
}
}  // namespace

ImageLayout readImageLayout(SDL_RWops* stream, size_t memoryBytes) {
    if (!stream) return {};
    const ImageLayout layout = layoutOf(stream, memoryBytes);
    if (SDL_RWseek(stream, 0, RW_SEEK_SET) != 0) return {};
    // What reading the layout left behind (libtiff's texts) is no error of the image's.
    SDL_ClearError();
    return layout;
}

SDL_Surface* decodeWithLayout(const ImageLayout& layout, SDL_RWops* stream, const char* name,
                              SDL_Surface* (*standard)(SDL_RWops*, const char*), size_t memoryBytes) {
    if (!stream) return standard(stream, name);
    switch (layout.reader) {
    case ImageLayout::Reader::CmykJpeg: return decodeAndClose(decodeCmykJpeg, stream, memoryBytes);
    case ImageLayout::Reader::StraightAlphaTiff: return decodeAndClose(decodeStraightAlphaTiff, stream, memoryBytes);
    case ImageLayout::Reader::Standard: break;
    }
    return standard(stream, name);
}
