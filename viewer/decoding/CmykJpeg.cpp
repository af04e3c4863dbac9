#include "decoding/CmykJpeg.h"

#include "decoding/JpegReading.h"

#include <cerrno>
#include <cstdint>
#include <memory>

namespace {
uint32_t inked(unsigned ink, unsigned black) { return (ink * black + 127) / 255; }

// One step of libjpeg's: the surface and the row buffer belong to the caller.
bool readPixels(JpegDecompression& jpeg, SDL_Surface& image, JSAMPLE* row) {
    jpeg_decompress_struct& info = jpeg.info();
    return jpeg.run([&] {
        jpeg_start_decompress(&info);
        const bool inverted = info.saw_Adobe_marker;
        while (info.output_scanline < info.output_height) {
            const int y = static_cast<int>(info.output_scanline);
            JSAMPROW rows[1] = {row};
            if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
            char* const line = static_cast<char*>(image.pixels) + static_cast<size_t>(y) * image.pitch;
            uint32_t* out = reinterpret_cast<uint32_t*>(line);
            for (int x = 0; x < image.w; ++x) {
                const JSAMPLE* p = row + 4 * static_cast<size_t>(x);
                out[x] = argbFromCmyk(p[0], p[1], p[2], p[3], inverted);
            }
        }
        jpeg_finish_decompress(&info);
    });
}

struct SdlFree {
    void operator()(void* block) const { SDL_free(block); }
};
}  // namespace

uint32_t argbFromCmyk(uint8_t c, uint8_t m, uint8_t y, uint8_t k, bool adobeInverted) {
    const unsigned ink[3] = {c, m, y};
    uint32_t argb = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
        const uint32_t value = adobeInverted ? inked(ink[i], k) : inked(255 - ink[i], 255u - k);
        argb |= value << (16 - 8 * i);
    }
    return argb;
}

SurfacePtr decodeCmykJpeg(SDL_RWops* stream, size_t memoryBytes) {
    if (!stream) return nullptr;
    JpegDecompression jpeg;
    jpeg_decompress_struct& info = jpeg.info();
    bool fourComponents = false;
    const bool read = jpeg.start(stream, memoryBytes) && jpeg.run([&] {
        jpeg_read_header(&info, TRUE);
        fourComponents = info.num_components == 4;
        if (!fourComponents) return;
        // YCCK comes back as CMYK too.
        info.out_color_space = JCS_CMYK;
        jpeg_calc_output_dimensions(&info);
    });
    if (!read) {
        if (jpeg.message()[0]) SDL_SetError("JPEG: %s", jpeg.message());
        return nullptr;
    }
    if (!fourComponents) {
        SDL_SetError("not a four-component JPEG");
        return nullptr;
    }
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    // A frame past the limit is refused as one, before SDL is asked for it: on
    // a 32-bit system SDL would refuse its size as an overflow, which the
    // limit's own count never sees.
    if (uint64_t{4} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > memoryBytes) {
        errno = ENOMEM;
        SDL_OutOfMemory();
        return nullptr;
    }
    SurfacePtr image(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!image) return nullptr;
    const std::unique_ptr<JSAMPLE, SdlFree> row(static_cast<JSAMPLE*>(SDL_malloc(4 * static_cast<size_t>(image->w))));
    if (!row) return nullptr;
    // The image is held already: what is left of the limit is libjpeg's.
    const size_t imageBytes = static_cast<size_t>(image->pitch) * static_cast<size_t>(image->h);
    jpeg.limitMemory(memoryBytes > imageBytes ? memoryBytes - imageBytes : 0);
    if (!readPixels(jpeg, *image, row.get())) {
        SDL_SetError("JPEG: %s", jpeg.message());
        return nullptr;
    }
    return image;
}
