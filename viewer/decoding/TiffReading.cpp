/*
 * Reads a TIFF's orientation and alpha layout, and decodes 8-bit RGBA with straight alpha, through
 * libtiff with an SDL stream as its source. Both public functions open the TIFF anew with
 * openTiff, whose callbacks pass libtiff's reads and seeks to the stream and its errors to
 * SDL_SetError. The decoder repeats the layout test itself, so it does not rely on an earlier
 * readTiffLayout call.
 */
#include "decoding/TiffReading.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {
SDL_RWops* streamOf(thandle_t handle) { return static_cast<SDL_RWops*>(handle); }

// With an item size of 1 the result is a byte count, as libtiff expects; a short one makes its
// read fail.
tmsize_t readStream(thandle_t handle, void* buffer, tmsize_t size) {
    return static_cast<tmsize_t>(SDL_RWread(streamOf(handle), buffer, 1, static_cast<size_t>(size)));
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekStream(thandle_t handle, toff_t offset, int whence) {
    return static_cast<toff_t>(SDL_RWseek(streamOf(handle), static_cast<Sint64>(offset), whence));
}

// The stream is the caller's: closing the TIFF leaves it open.
int keepOpen(thandle_t) { return 0; }

toff_t sizeOfStream(thandle_t handle) { return static_cast<toff_t>(SDL_RWsize(streamOf(handle))); }

int noMapping(thandle_t, void**, toff_t*) { return 0; }

void noUnmapping(thandle_t, void*, toff_t) {}

// The last error becomes SDL's; warnings are dropped.
int keepError(TIFF*, void*, const char* module, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    SDL_SetError("TIFF: %s: %s", module ? module : "", text);
    // Nonzero marks the error as handled, so libtiff does not also call its global handler, which
    // prints to stderr by default.
    return 1;
}

int dropWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffPtr openTiff(SDL_RWops* stream, size_t memoryBytes) {
    if (!stream) return nullptr;
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) return nullptr;
    // The cap holds for each allocation alone, not for their sum: 512 MiB of memoryBytes allows
    // single blocks up to 256 MiB.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(memoryBytes / 2));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), dropWarning, nullptr);
    // "m": no memory mapping, every byte comes through the stream.
    return TiffPtr(TIFFClientOpenExt("image", "rm", stream, readStream, refuseWrite, seekStream, keepOpen,
                                     sizeOfStream, noMapping, noUnmapping, options.get()));
}

// The defaulted reads supply libtiff's values for missing tags: no PlanarConfiguration counts as
// contiguous, but missing sample or bit counts become 1 and fail. Tiled files are excluded because
// the decoder reads scanlines, which libtiff offers for strips only.
bool hasStraightAlpha(TIFF* tiff) {
    uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, extraCount = 0;
    uint16_t* extra = nullptr;
    return TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) == 1 && samples == 4 &&
           TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) == 1 && bits == 8 &&
           TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && photometric == PHOTOMETRIC_RGB &&
           TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) == 1 && planar == PLANARCONFIG_CONTIG &&
           TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) == 1 && extraCount == 1 && extra &&
           extra[0] == EXTRASAMPLE_UNASSALPHA && !TIFFIsTiled(tiff);
}
}  // namespace

TiffLayout readTiffLayout(SDL_RWops* stream, size_t memoryBytes) {
    TiffLayout layout;
    const TiffPtr tiff = openTiff(stream, memoryBytes);
    if (!tiff) return layout;
    layout.isTiff = true;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // A value outside 1 to 8, such as 0 or 9, leaves the layout's 1.
    if (TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation) == 1 && orientation >= 1 &&
        orientation <= 8) {
        layout.orientation = orientation;
    }
    layout.straightAlpha = hasStraightAlpha(tiff.get());
    return layout;
}

SurfacePtr decodeStraightAlphaTiff(SDL_RWops* stream, size_t memoryBytes) {
    const TiffPtr tiff = openTiff(stream, memoryBytes);
    if (!tiff) return nullptr;
    if (!hasStraightAlpha(tiff.get())) {
        SDL_SetError("not an 8-bit RGBA TIFF with straight alpha");
        return nullptr;
    }
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    // A size tag that could not be read leaves 0 and is refused here. The width limit keeps 4 *
    // width within an int, and the scanline check keeps the pixel loop inside the row buffer.
    if (width == 0 || height == 0 || width > INT32_MAX / 4 || height > INT32_MAX ||
        TIFFScanlineSize(tiff.get()) < static_cast<tmsize_t>(width) * 4) {
        SDL_SetError("TIFF: bad image size");
        return nullptr;
    }
    SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width), static_cast<int>(height), 32,
                                                    SDL_PIXELFORMAT_ARGB8888));
    if (!image) return nullptr;
    const std::unique_ptr<uint8_t, decltype(&SDL_free)> row(
        static_cast<uint8_t*>(SDL_malloc(static_cast<size_t>(TIFFScanlineSize(tiff.get())))), SDL_free);
    if (!row) return nullptr;
    for (uint32_t y = 0; y < height; ++y) {
        // One unreadable row discards the whole image.
        if (TIFFReadScanline(tiff.get(), row.get(), y, 0) != 1) return nullptr;
        char* const line = static_cast<char*>(image->pixels) + static_cast<size_t>(y) * image->pitch;
        uint32_t* out = reinterpret_cast<uint32_t*>(line);
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row.get() + 4 * static_cast<size_t>(x);
            // Stored bytes R, G, B, A of 10 20 30 80 (hex) become 0x80102030, whatever the
            // machine's byte order.
            out[x] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
    }
    return image;
}
