#pragma once

#include <SDL.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// One libjpeg decompression from an SDL stream, set up as SDL_image sets up
// its own: a stream that ends early ends as if complete, warnings (a corrupt
// entropy segment, say) pass in silence, and a fatal error ends the step it
// happened in instead of the process. libjpeg's own working memory is held
// to a limit.
class JpegDecompression {
public:
    JpegDecompression();
    ~JpegDecompression();
    JpegDecompression(const JpegDecompression&) = delete;
    JpegDecompression& operator=(const JpegDecompression&) = delete;

    // Creates the decompression over `stream`, which stays the caller's.
    bool start(SDL_RWops* stream, size_t memoryBytes);

    // Runs `step`, libjpeg's calls on info(); false if libjpeg gave up in it.
    // A fatal error jumps out of the step: it must hold only plain values.
    template <class Step>
    bool run(Step&& step) {
        if (setjmp(error_.jump)) return false;
        step();
        return true;
    }

    jpeg_decompress_struct& info() { return info_; }
    // libjpeg's text for its fatal error; empty while there was none.
    const char* message() const { return error_.message; }
    // True if that error was a want of memory.
    bool refusedMemory() const;
    // From now on libjpeg's working memory is held to `bytes`.
    void limitMemory(size_t bytes);

private:
    struct ErrorJump {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };
    ErrorJump error_{};
    // Zeroed, it is safe to destroy before it was created.
    jpeg_decompress_struct info_{};
};
