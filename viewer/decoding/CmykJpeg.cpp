#include "decoding/CmykJpeg.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <memory>

namespace {
uint32_t inked(unsigned ink, unsigned black) { return (ink * black + 127) / 255; }

// libjpeg reports a fatal error by calling error_exit, which must not return.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpOut(j_common_ptr info) {
    ErrorJump* error = reinterpret_cast<ErrorJump*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings (a corrupt entropy segment, say) are no reason to stop.
void stayQuiet(j_common_ptr) {}

// A source over an SDL stream, as libjpeg's own file source is over a FILE.
struct StreamSource {
    jpeg_source_mgr manager;
    SDL_RWops* stream;
    JOCTET buffer[4096];
};

void startSource(j_decompress_ptr) {}

boolean fillSource(j_decompress_ptr info) {
    StreamSource* source = reinterpret_cast<StreamSource*>(info->src);
    size_t got = SDL_RWread(source->stream, source->buffer, 1, sizeof source->buffer);
    // A file that ends early ends as if complete, as libjpeg's own sources do.
    if (got == 0) {
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void skipSource(j_decompress_ptr info, long count) {
    jpeg_source_mgr& manager = *info->src;
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        fillSource(info);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void endSource(j_decompress_ptr) {}

bool start(jpeg_decompress_struct& info, ErrorJump& error, SDL_RWops* stream, size_t memoryBytes) {
    if (setjmp(error.jump)) return false;
    jpeg_create_decompress(&info);
    // Without a backing store this bounds libjpeg's working memory: a frame
    // that needs more is refused.
    info.mem->max_memory_to_use = static_cast<long>(std::min<size_t>(memoryBytes, LONG_MAX));
    StreamSource* source = static_cast<StreamSource*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(StreamSource)));
    source->stream = stream;
    source->manager.init_source = startSource;
    source->manager.fill_input_buffer = fillSource;
    source->manager.skip_input_data = skipSource;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = endSource;
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    info.src = &source->manager;
    return true;
}

// Everything between setjmp and the jump holds only plain values: the
// surface and the row buffer belong to the caller.
bool readHeader(jpeg_decompress_struct& info, ErrorJump& error) {
    if (setjmp(error.jump)) return false;
    jpeg_read_header(&info, TRUE);
    if (info.num_components != 4) {
        SDL_SetError("not a four-component JPEG");
        return false;
    }
    // YCCK comes back as CMYK too.
    info.out_color_space = JCS_CMYK;
    jpeg_calc_output_dimensions(&info);
    return true;
}

bool readPixels(jpeg_decompress_struct& info, ErrorJump& error, SDL_Surface& image, JSAMPLE* row) {
    if (setjmp(error.jump)) return false;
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
    return true;
}

struct DecompressDeleter {
    void operator()(jpeg_decompress_struct* info) const { jpeg_destroy_decompress(info); }
};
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
    ErrorJump error{};
    // Zeroed, it is safe to destroy before it was created.
    jpeg_decompress_struct info{};
    const std::unique_ptr<jpeg_decompress_struct, DecompressDeleter> owned(&info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jumpOut;
    error.manager.output_message = stayQuiet;
    const bool read = start(info, error, stream, memoryBytes) && readHeader(info, error);
    if (!read) {
        if (error.message[0]) SDL_SetError("JPEG: %s", error.message);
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
    const size_t left = memoryBytes > imageBytes ? memoryBytes - imageBytes : 1;
    info.mem->max_memory_to_use = static_cast<long>(std::min<size_t>(left, LONG_MAX));
    if (!readPixels(info, error, *image, row.get())) {
        SDL_SetError("JPEG: %s", error.message);
        return nullptr;
    }
    return image;
}
