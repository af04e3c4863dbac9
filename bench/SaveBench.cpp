#include "SaveBench.h"

#include "BenchTiming.h"
#include "Constants.h"
#include "saving/SaveImage.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {
namespace fs = std::filesystem;

// A new directory of the bench's own under the system's temporary directory;
// empty when none could be made.
fs::path newTemporaryDirectory() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device random;
    for (int attempt = 0; !error && attempt < 16; ++attempt) {
        const fs::path directory = base / ("kelvor-bench-" + std::to_string(random()));
        if (fs::create_directory(directory, error)) return directory;
    }
    return fs::path();
}
}  // namespace

void benchSaves(SDL_Surface* image) {
    const fs::path directory = newTemporaryDirectory();
    if (directory.empty()) {
        std::printf("save bench skipped: no temporary directory\n");
        return;
    }
    struct Output {
        const char* label;
        ImageFileFormat format;
        const char* file;
    };
    for (const Output& output : {Output{"PNG", ImageFileFormat::Png, kPngOutputFile},
                                 Output{"BMP", ImageFileFormat::Bmp, kBmpOutputFile}}) {
        const std::string path = (directory / output.file).u8string();
        const double start = nowSeconds();
        const int result = saveImageFile(image, path.c_str(), output.format);
        const double seconds = nowSeconds() - start;
        std::error_code error;
        const auto bytes = fs::file_size(path, error);
        if (result != 0 || error) {
            std::printf("save %s failed: %s\n", output.label, SDL_GetError());
        } else {
            std::printf("save %s %8.1f ms  %.1f MB\n", output.label, seconds * 1e3, static_cast<double>(bytes) / 1e6);
        }
        std::fflush(stdout);
    }
    // The directory and all in it are the bench's own.
    std::error_code error;
    fs::remove_all(directory, error);
}
