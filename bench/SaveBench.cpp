/*
 * Times saving an image as PNG and BMP and prints each result with the file's size. benchSaves
 * works in a temporary directory it makes and removes itself, running each save through timeSave;
 * the SDL_image save comes first because the later PNG lines are compared with it.
 * benchPhotographSaves finds or fetches a photograph, converts it and passes it to benchSaves.
 */
#include "SaveBench.h"

#include "BenchImage.h"
#include "BenchTiming.h"
#include "Constants.h"
#include "parallel/UsableCpus.h"
#include "saving/SaveImage.h"

#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {
namespace fs = std::filesystem;

// A new directory of the bench's own under the system's temporary directory;
// empty when none could be made.
fs::path newTemporaryDirectory() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    std::random_device random;
    // create_directory returns false without an error when the name is already taken, and another
    // number is tried. A real error, from here or from the lookup of the base, ends the loop.
    for (int attempt = 0; !error && attempt < 16; ++attempt) {
        const fs::path directory = base / ("kelvor-bench-" + std::to_string(random()));
        if (fs::create_directory(directory, error)) return directory;
    }
    return fs::path();
}

// The size means something only when saved is true; the seconds are filled in either way.
struct Timed {
    bool saved = false;
    double seconds = 0;
    double megabytes = 0;
};

template <typename Save>
Timed timeSave(const std::string& path, Save save) {
    Timed timed;
    const double start = nowSeconds();
    const int result = save(path.c_str());
    // The clock stops before the file's size is looked up, so only the save itself is timed.
    timed.seconds = nowSeconds() - start;
    std::error_code error;
    const auto bytes = fs::file_size(path, error);
    // Both are needed: the save must return 0 and its file must be there to measure.
    timed.saved = result == 0 && !error;
    timed.megabytes = static_cast<double>(bytes) / 1e6;
    if (!timed.saved) std::printf("failed: %s\n", SDL_GetError());
    return timed;
}

int savePngWithSdlImage(SDL_Surface* image, const char* path) {
    SDL_RWops* stream = SDL_RWFromFile(path, "wb");
    if (!stream) return -1;
    IMG_Init(IMG_INIT_PNG);
    // The 1 makes SDL_image close the stream, on failure too, so it must not be closed again here.
    const int result = IMG_SavePNG_RW(image, stream, 1);
    IMG_Quit();
    return result;
}

constexpr const char* kPhotograph = "Elephants_5640x3172.jpg";
constexpr const char* kPhotographInPackage = "usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg";

// The photograph's path in the cache, fetched and unpacked when missing;
// empty when it cannot be had.
fs::path photographPath(const fs::path& cache) {
    const fs::path unpacked = cache / "mate-backgrounds";
    const fs::path photograph = unpacked / kPhotographInPackage;
    std::error_code error;
    // A photograph unpacked by an earlier run is used as it is, with no download.
    if (fs::exists(photograph, error)) return photograph;
    fs::create_directories(cache, error);
    if (error) return fs::path();
    // The steps are chained with &&, so nothing is unpacked unless the download succeeded.
    const std::string command = "cd '" + cache.u8string() + "' && apt-get download -qq mate-backgrounds >/dev/null 2>&1" +
                                " && dpkg-deb -x mate-backgrounds_*.deb '" + unpacked.u8string() + "'";
    // The file is looked for again because the commands can succeed with a package that does not
    // hold it at this path.
    if (std::system(command.c_str()) != 0 || !fs::exists(photograph, error)) return fs::path();
    return photograph;
}
}  // namespace

void benchSaves(SDL_Surface* image, const char* label) {
    const fs::path directory = newTemporaryDirectory();
    if (directory.empty()) {
        std::printf("save bench skipped: no temporary directory\n");
        return;
    }
    const std::string png = (directory / kPngOutputFile).u8string();
    std::printf("save %s PNG IMG_SavePNG_RW ", label);
    // The label is flushed before the save starts, so that it shows during a long one; the figures
    // or the failure message complete the line.
    std::fflush(stdout);
    const Timed reference = timeSave(png, [&](const char* path) { return savePngWithSdlImage(image, path); });
    if (reference.saved) std::printf("%8.1f ms  %.1f MB\n", reference.seconds * 1e3, reference.megabytes);
    std::vector<unsigned> threadCounts = {1};
    // With a single usable CPU the second entry would only repeat the one-thread run.
    if (usableCpus() > 1) threadCounts.push_back(usableCpus());
    for (unsigned threads : threadCounts) {
        std::printf("save %s PNG %2u thread%s ", label, threads, threads == 1 ? " " : "s");
        std::fflush(stdout);
        // Each PNG save writes to the same path, so a run replaces the file of the one before.
        const Timed timed = timeSave(png, [&](const char* path) {
            return saveImageFile(image, path, ImageFileFormat::Png, threads);
        });
        // timeSave has already printed the failure and ended the line.
        if (!timed.saved) continue;
        std::printf("%8.1f ms  %.1f MB", timed.seconds * 1e3, timed.megabytes);
        // Without a reference there is nothing to divide by. A reference of 3000 ms against 500 ms
        // prints 6.0 times as fast; 11 MB against 10 MB prints 1.100 of the size.
        if (reference.saved) {
            std::printf("  (%.1f times as fast, %.3f of the size)", reference.seconds / timed.seconds,
                        timed.megabytes / reference.megabytes);
        }
        std::printf("\n");
    }
    std::printf("save %s BMP ", label);
    std::fflush(stdout);
    const std::string bmp = (directory / kBmpOutputFile).u8string();
    const Timed timed = timeSave(bmp, [&](const char* path) {
        return saveImageFile(image, path, ImageFileFormat::Bmp);
    });
    if (timed.saved) std::printf("%8.1f ms  %.1f MB\n", timed.seconds * 1e3, timed.megabytes);
    std::fflush(stdout);
    // The directory and all in it are the bench's own.
    std::error_code error;
    // The error_code overload does not throw on a file system error, so a failed clean-up does not
    // stop the bench.
    fs::remove_all(directory, error);
}

void benchPhotographSaves(const char* cacheDirectory) {
    const fs::path path = photographPath(fs::u8path(cacheDirectory));
    if (path.empty()) {
        std::printf("save photograph skipped: %s not found in %s and apt-get download mate-backgrounds failed\n",
                    kPhotograph, cacheDirectory);
        return;
    }
    IMG_Init(IMG_INIT_JPG);
    const BenchSurface loaded(IMG_Load(path.u8string().c_str()));
    IMG_Quit();
    // The current image is always ARGB8888.
    const BenchSurface image(loaded ? SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0) : nullptr);
    // Covers both a failed load, where the conversion is skipped, and a failed conversion.
    if (!image) {
        std::printf("save photograph skipped: cannot open %s: %s\n", path.u8string().c_str(), SDL_GetError());
        return;
    }
    std::printf("photograph %s, %d x %d\n", kPhotograph, image->w, image->h);
    benchSaves(image.get(), "photograph");
}
