#include "decoding/JpegReading.h"

#include <algorithm>
#include <climits>

#include <jerror.h>

namespace {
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

// Warnings are no reason to stop.
void stayQuiet(j_common_ptr) {}
}  // namespace

JpegDecompression::JpegDecompression() {
    info_.err = jpeg_std_error(&error_.manager);
    // libjpeg reports a fatal error by calling error_exit, which must not return.
    error_.manager.error_exit = [](j_common_ptr info) {
        ErrorJump* error = reinterpret_cast<ErrorJump*>(info->err);
        (*info->err->format_message)(info, error->message);
        std::longjmp(error->jump, 1);
    };
    error_.manager.output_message = stayQuiet;
}

JpegDecompression::~JpegDecompression() { jpeg_destroy_decompress(&info_); }

bool JpegDecompression::start(SDL_RWops* stream, size_t memoryBytes) {
    return run([&] {
        jpeg_create_decompress(&info_);
        limitMemory(memoryBytes);
        StreamSource* source = static_cast<StreamSource*>(
            (*info_.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info_), JPOOL_PERMANENT, sizeof(StreamSource)));
        source->stream = stream;
        source->manager.init_source = startSource;
        source->manager.fill_input_buffer = fillSource;
        source->manager.skip_input_data = skipSource;
        source->manager.resync_to_restart = jpeg_resync_to_restart;
        source->manager.term_source = endSource;
        source->manager.bytes_in_buffer = 0;
        source->manager.next_input_byte = nullptr;
        info_.src = &source->manager;
    });
}

bool JpegDecompression::refusedMemory() const {
    return error_.message[0] && (error_.manager.msg_code == JERR_OUT_OF_MEMORY ||
                                 error_.manager.msg_code == JERR_NO_BACKING_STORE);
}

void JpegDecompression::limitMemory(size_t bytes) {
    // Without a backing store this bounds libjpeg's whole-image buffers (a
    // progressive frame's coefficients): a frame that needs more is refused.
    // 0 would mean no bound at all.
    info_.mem->max_memory_to_use = static_cast<long>(std::clamp<size_t>(bytes, 1, LONG_MAX));
}
