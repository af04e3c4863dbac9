// kelvor-bench: throughput of the filters on one large generated photo-sized
// image, on the filters' pool of threads and on one thread, each figure a
// median and set against memcpy of the same bytes on one thread and on all,
// measured in the same run; then, for information, one save of the image in
// each output format, and of a photograph as PNG.
//
//   kelvor-bench [--threads N] [--size WIDTHxHEIGHT]
//
// --threads fixes the pool's size (the calling thread included) for the run,
// in place of one thread per usable CPU; --size the image's, 6000x4000 unless told.
#include "AllocatorTuning.h"
#include "BenchImage.h"
#include "BenchTiming.h"
#include "CommandBench.h"
#include "FilterBench.h"
#include "GrayscaleFilter.h"
#include "SaveBench.h"
#include "parallel/WorkerPool.h"
#include "simd/CpuDispatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Options {
    unsigned threads = 0;  // 0: one per usable CPU
    int width = 6000;
    int height = 4000;
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        char* end = nullptr;
        if (std::strcmp(argv[i], "--threads") == 0 && value) {
            const long n = std::strtol(value, &end, 10);
            if (*end != '\0' || n < 1 || n > 1024) return false;
            options.threads = static_cast<unsigned>(n);
        } else if (std::strcmp(argv[i], "--size") == 0 && value) {
            const long w = std::strtol(value, &end, 10);
            if (*end != 'x') return false;
            const long h = std::strtol(end + 1, &end, 10);
            if (*end != '\0' || w < 1 || h < 1 || w > 30000 || h > 30000) return false;
            options.width = static_cast<int>(w);
            options.height = static_cast<int>(h);
        } else {
            return false;
        }
        ++i;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::printf("Usage: kelvor-bench [--threads N] [--size WIDTHxHEIGHT]\n");
        return 2;
    }
    if (options.threads > 0) setFilterThreads(options.threads);
    const int width = options.width;
    const int height = options.height;
    // As the program does: large blocks are reused instead of mapped afresh.
    tuneAllocatorForLargeImages();
    BenchSurface image = colourfulImage(width, height, 0x6b656c766f72ull);
    if (!image) {
        std::printf("cannot make the %d x %d image: %s\n", width, height, SDL_GetError());
        return 1;
    }
    const size_t bytes = static_cast<size_t>(image->pitch) * static_cast<size_t>(image->h);
    MemcpyReference reference(image->pixels, bytes, filterPool());
    const double copySeconds = medianSeconds(kBenchRuns, [&] { return reference.timeOneCopy(); });
    const double allCopySeconds = medianSeconds(kBenchRuns, [&] { return reference.timeAllThreadCopy(); });
    std::printf("image %d x %d, %.1f MB, instruction set %s, %u threads, median of %d runs\n", width, height,
                bytes / 1e6, isaName(activeIsa()), reference.threads(), kBenchRuns);
    std::printf("memcpy %.2f ms (%.0f MB/s read + write), on all threads %.2f ms (%.0f MB/s)\n", copySeconds * 1e3,
                bytes / copySeconds / 1e6, allCopySeconds * 1e3, bytes / allCopySeconds / 1e6);

    // What a fresh output costs before any filter writes into it.
    GrayscaleFilter anyFilter;
    const double surfaceSeconds = medianSeconds(kBenchRuns, [&] {
        const double start = nowSeconds();
        BenchSurface fresh(anyFilter.createSurface(width, height));
        return nowSeconds() - start;
    });
    std::printf("createSurface %.2f ms (fresh zeroed output, first touch of its pages)\n", surfaceSeconds * 1e3);

    benchFilters(image.get(), reference);
    benchFilterPlacements(image.get(), reference);
    benchCommands(image.get(), reference);
    benchSaves(image.get(), "synthetic");
    benchPhotographSaves(KELVOR_BENCH_CACHE);
    return 0;
}
