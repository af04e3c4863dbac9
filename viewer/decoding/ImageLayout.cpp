#include "decoding/ImageLayout.h"

#include "decoding/ArgbJpeg.h"
#include "decoding/CmykJpeg.h"
#include "decoding/ExifOrientation.h"
#include "decoding/JpegMarkers.h"
#include "decoding/Orientation.h"
#include "decoding/TiffReading.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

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

// SDL_image reads a file with the first of its readers whose test claims it.
// Of the tests before its JPEG reader's, only AVIF's (a box at the start) can
// claim a file that begins with a JPEG's SOI marker: the icons', BMP's and
// GIF's look for other first bytes. Its JPEG test walks the segments up to
// the scan, more strictly than readJpegMarkers.
bool sdlImageReadsAsJpeg(SDL_RWops* stream) {
    return SDL_RWseek(stream, 0, RW_SEEK_SET) == 0 && !IMG_isAVIF(stream) && IMG_isJPG(stream);
}

// TGA has no test: SDL_image reads any file whose name ends in it as one.
bool namedAsTga(const char* name) {
    const char* dot = name ? SDL_strrchr(name, '.') : nullptr;
    return dot && SDL_strcasecmp(dot + 1, "tga") == 0;
}

ImageLayout layoutOf(SDL_RWops* stream, size_t memoryBytes) {
    ImageLayout layout;
    const JpegMarkers jpeg = readJpegMarkers(
        [stream](uint64_t offset, void* buffer, size_t size) { return readStreamAt(stream, offset, buffer, size); });
    if (jpeg.isJpeg) {
        if (jpeg.components == 4) {
            layout.reader = ImageLayout::Reader::CmykJpeg;
        } else if ((jpeg.components == 1 || jpeg.components == 3) && sdlImageReadsAsJpeg(stream)) {
            layout.reader = ImageLayout::Reader::ArgbJpeg;
        }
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

// A file the reader leaves to SDL_image is read by it from the start, as if
// the reader had not been tried.
SurfacePtr decodeArgbJpegAndClose(SDL_RWops* stream, const char* name,
                                  SDL_Surface* (*standard)(SDL_RWops*, const char*), size_t memoryBytes,
                                  const ArgbOutput& output) {
    const int errorBefore = errno;
    ArgbJpeg decoded = namedAsTga(name) ? ArgbJpeg{nullptr, true} : decodeArgbJpeg(stream, memoryBytes, output);
    if (!decoded.declined) {
        SDL_RWclose(stream);
        return std::move(decoded.image);
    }
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    SDL_ClearError();
    errno = errorBefore;
    return SurfacePtr(standard(stream, name));
}

SurfacePtr decodeAndClose(SurfacePtr (*reader)(SDL_RWops*, size_t), SDL_RWops* stream, size_t memoryBytes) {
    SurfacePtr image = reader(stream, memoryBytes);
    SDL_RWclose(stream);
    return image;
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

SurfacePtr decodeWithLayout(const ImageLayout& layout, SDL_RWops* stream, const char* name,
                            SDL_Surface* (*standard)(SDL_RWops*, const char*), size_t memoryBytes,
                            const ArgbOutput& output) {
    if (!stream) return SurfacePtr(standard(stream, name));
    switch (layout.reader) {
    case ImageLayout::Reader::ArgbJpeg: return decodeArgbJpegAndClose(stream, name, standard, memoryBytes, output);
    case ImageLayout::Reader::CmykJpeg: return decodeAndClose(decodeCmykJpeg, stream, memoryBytes);
    case ImageLayout::Reader::StraightAlphaTiff: return decodeAndClose(decodeStraightAlphaTiff, stream, memoryBytes);
    case ImageLayout::Reader::Standard: break;
    }
    return SurfacePtr(standard(stream, name));
}
