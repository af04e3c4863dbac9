#include "SaveBench.h"

#include "BenchTiming.h"
#include "SaveImage.h"
#include "TempDirectory.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

void benchSaves(SDL_Surface* image) {
    const TempDirectory directory;
    struct Output {
        const char* label;
        ImageFileFormat format;
        const char* file;
    };
    for (const Output& output : {Output{"PNG", ImageFileFormat::Png, kPngOutputFile},
                                 Output{"BMP", ImageFileFormat::Bmp, kBmpOutputFile}}) {
        const std::string path = directory.file(output.file);
        const double start = nowSeconds();
        const int result = saveImageFile(image, path.c_str(), output.format);
        const double seconds = nowSeconds() - start;
        struct stat saved;
        if (result != 0 || stat(path.c_str(), &saved) != 0) {
            std::printf("save %s failed: %s\n", output.label, SDL_GetError());
        } else {
            std::printf("save %s %8.1f ms  %.1f MB\n", output.label, seconds * 1e3, saved.st_size / 1e6);
        }
        std::fflush(stdout);
    }
}
