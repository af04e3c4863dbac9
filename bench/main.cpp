// kelvor-bench: throughput of the filters on one large generated photo-sized
// image, single thread, each figure a median and set against memcpy of the
// same bytes measured in the same run; then, for information, one save of the
// image in each output format, and of a photograph as PNG.
#include "AllocatorTuning.h"
#include "BenchImage.h"
#include "BenchTiming.h"
#include "CommandBench.h"
#include "FilterBench.h"
#include "GrayscaleFilter.h"
#include "SaveBench.h"
#include "simd/CpuDispatch.h"

#include <cstdio>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

}  // namespace

int main(int, char**) {
    // As the program does: large blocks are reused instead of mapped afresh.
    tuneAllocatorForLargeImages();
    BenchSurface image = colourfulImage(kWidth, kHeight, 0x6b656c766f72ull);
    if (!image) {
        std::printf("cannot make the %d x %d image: %s\n", kWidth, kHeight, SDL_GetError());
        return 1;
    }
    const size_t bytes = static_cast<size_t>(image->pitch) * static_cast<size_t>(image->h);
    MemcpyReference reference(image->pixels, bytes);
    const double copySeconds = medianSeconds(kBenchRuns, [&] { return reference.timeOneCopy(); });
    std::printf("image %d x %d, %.1f MB, instruction set %s, median of %d runs\n", kWidth, kHeight, bytes / 1e6,
                isaName(activeIsa()), kBenchRuns);
    std::printf("memcpy %.2f ms (%.0f MB/s read + write)\n", copySeconds * 1e3, bytes / copySeconds / 1e6);

    // What a fresh output costs before any filter writes into it.
    GrayscaleFilter anyFilter;
    const double surfaceSeconds = medianSeconds(kBenchRuns, [&] {
        const double start = nowSeconds();
        BenchSurface fresh(anyFilter.createSurface(kWidth, kHeight));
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
