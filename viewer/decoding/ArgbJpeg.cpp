#include "decoding/ArgbJpeg.h"

#include "Constants.h"
#include "decoding/JpegReading.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace {
#if defined(JCS_ALPHA_EXTENSIONS)
// An ARGB8888 word's bytes in memory order; libjpeg sets alpha to 0xFF.
constexpr J_COLOR_SPACE kArgbBytes = SDL_BYTEORDER == SDL_LIL_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
constexpr bool kWritesArgb = true;
#else
// A libjpeg without libjpeg-turbo's extensions writes RGB triples only.
constexpr J_COLOR_SPACE kArgbBytes = JCS_RGB;
constexpr bool kWritesArgb = false;
#endif

// SDL_image's reading and the conversion after it hold seven bytes a pixel at
// once; this reader's image and the decoding process's copy of it, eight.
// Only frames that leave this much of the limit besides are read here, so
// that a frame near the limit is refused, or not, just as before.
constexpr uint64_t kSlackBytes = kMiB;

// libjpeg hands out a few rows at a time, straight into the surface.
constexpr JDIMENSION kRowsAtOnce = 16;

// SDL_image's one text for every file libjpeg gives up on.
void refuse() { SDL_SetError("JPEG loading error"); }

ArgbJpeg declined() { return ArgbJpeg{nullptr, true}; }
}  // namespace

ArgbJpeg decodeArgbJpeg(SDL_RWops* stream, size_t memoryBytes, const ArgbOutput& output) {
    if (!stream || !kWritesArgb) return declined();
    JpegDecompression jpeg;
    jpeg_decompress_struct& info = jpeg.info();
    bool ordinary = false;
    // SDL_image leaves libjpeg's defaults (the accurate integer transform,
    // smooth upsampling) as they are and asks for RGB; here the same, as words.
    const bool read = jpeg.start(stream, memoryBytes) && jpeg.run([&] {
        jpeg_read_header(&info, TRUE);
        ordinary = info.num_components == 1 || info.num_components == 3;
        if (!ordinary) return;
        info.out_color_space = kArgbBytes;
        jpeg_calc_output_dimensions(&info);
    });
    if (!read) {
        if (jpeg.refusedMemory()) return declined();
        refuse();
        return {};
    }
    if (!ordinary) return declined();
    const uint64_t imageBytes = uint64_t{4} * info.output_width * info.output_height;
    // An image past half the limit can never be sent back, whoever reads it:
    // refused as memory, where SDL_image's reading ends too, only sooner, and
    // also where SDL cannot compute so large a surface's size (32-bit systems).
    if (2 * imageBytes > memoryBytes) {
        SDL_OutOfMemory();
        errno = ENOMEM;
        return {};
    }
    if (2 * imageBytes + kSlackBytes > memoryBytes) return declined();
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    SurfacePtr image = output ? output(width, height)
                              : SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!image) return declined();
    // The image is held already: what is left of the limit is libjpeg's.
    jpeg.limitMemory(memoryBytes - static_cast<size_t>(imageBytes));
    JSAMPLE* const pixels = static_cast<JSAMPLE*>(image->pixels);
    const size_t pitch = static_cast<size_t>(image->pitch);
    const bool decoded = jpeg.run([&] {
        jpeg_start_decompress(&info);
        JSAMPROW rows[kRowsAtOnce];
        while (info.output_scanline < info.output_height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION count = std::min(kRowsAtOnce, info.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (first + i) * pitch;
            if (jpeg_read_scanlines(&info, rows, count) == 0) break;
        }
        jpeg_finish_decompress(&info);
    });
    if (!decoded) {
        if (jpeg.refusedMemory()) return declined();
        refuse();
        return {};
    }
    return ArgbJpeg{std::move(image), false};
}
