#include "FilterBench.h"

#include "BenchImage.h"
#include "FilterList.h"
#include "PlacedSurface.h"
#include "parallel/WorkerPool.h"
#include "simd/CpuDispatch.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

double timeFresh(const FilterCase& row, const SDL_Surface* image) {
    const double start = nowSeconds();
    BenchSurface out(row.apply(image));
    const double seconds = nowSeconds() - start;
    if (!out) std::printf("%s failed: %s\n", row.name, SDL_GetError());
    return seconds;
}

// The literal references take seconds on the whole image, so they run once on
// the top rows only: a rate per pixel is all that is compared.
constexpr int kLiteralRows = 32;
// Eight placements per filter: fewer runs each keep the whole table quick.
constexpr int kPlacementRuns = 5;

double literalRate(const FilterCase& row, const SDL_Surface* image) {
    const int rows = image->h < kLiteralRows ? image->h : kLiteralRows;
    BenchSurface band(SDL_CreateRGBSurfaceWithFormatFrom(image->pixels, image->w, rows, 32, image->pitch,
                                                         SDL_PIXELFORMAT_ARGB8888));
    if (!band) return 0.0;
    const TestImage in = fromSurface(band.get());
    const double start = nowSeconds();
    const TestImage out = row.literal(in);
    const double seconds = nowSeconds() - start;
    return static_cast<double>(out.px.size()) / 1e6 / seconds;
}

double timeInto(const FilterCase& row, const SDL_Surface* image, SDL_Surface* ready) {
    PreparedOutput output;
    output.surface = ready;
    const double start = nowSeconds();
    row.applyInto(image, output);
    return nowSeconds() - start;
}

constexpr const char* kOneThread = "1-thread ";

struct Variant {
    const char* prefix;
    Isa isa;
};

constexpr size_t kSourceOffsets[] = {0, 32};

struct Placement {
    double ratio;
    double allRatio;       // against the all-thread memcpy
    double memcpySeconds;  // of the one-thread memcpy runs beside this placement's
    size_t outputOffset;
    size_t sourceOffset;
};

// Every output placement against every source placement, each its own
// comparison with memcpy; prints the worst and the best ratio.
void benchPlacements(const std::string& label, const FilterCase& row, const SDL_Surface* image,
                     MemcpyReference& reference) {
    BenchSurface shape(row.apply(image));
    if (!shape) return;
    Placement worst{1e9, 0.0, 0.0, 0, 0};
    Placement best{0.0, 0.0, 0.0, 0, 0};
    for (size_t sourceOffset : kSourceOffsets) {
        const PlacedPixels sourcePixels(image->w, image->h, sourceOffset);
        sourcePixels.copyFrom(fromSurface(image));
        const BenchSurface source(sourcePixels.surface(SDL_PIXELFORMAT_ARGB8888));
        if (!source) return;
        for (size_t outputOffset : kPlacements) {
            const PlacedPixels outputPixels(shape->w, shape->h, outputOffset);
            const BenchSurface out(outputPixels.surface(shape->format->format));
            if (!out) return;
            timeInto(row, source.get(), out.get());
            const Comparison c =
                compareWithMemcpy(reference, kPlacementRuns, [&] { return timeInto(row, source.get(), out.get()); });
            const double ratio = c.memcpySeconds / c.seconds;
            const Placement here{ratio, c.allMemcpySeconds / c.seconds, c.memcpySeconds, outputOffset, sourceOffset};
            if (ratio < worst.ratio) worst = here;
            if (ratio > best.ratio) best = here;
        }
    }
    std::printf("%-36s worst %.2f all-thread %.2f (out +%zu, src +%zu, memcpy %.1f ms)"
                "  best %.2f all-thread %.2f (out +%zu, src +%zu, memcpy %.1f ms)\n",
                label.c_str(), worst.ratio, worst.allRatio, worst.outputOffset, worst.sourceOffset,
                worst.memcpySeconds * 1e3, best.ratio, best.allRatio, best.outputOffset, best.sourceOffset,
                best.memcpySeconds * 1e3);
    std::fflush(stdout);
}

}  // namespace

void benchFilters(const SDL_Surface* image, MemcpyReference& reference) {
    const double megapixels = static_cast<double>(image->w) * image->h / 1e6;
    const std::vector<FilterCase>& rows = allFilters();

    WorkerPool oneThread(1);
    for (const FilterCase& row : rows) {
        const Comparison c = compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); });
        printRateLine(row.name, megapixels, literalRate(row, image), c);
        const FilterPoolScope alone(oneThread);
        printRateLine(kOneThread + std::string(row.name), megapixels,
                      compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); }));
    }

    const Isa programIsa = activeIsa();
    // The convolutions' AVX-512 code beside the AVX2 code it replaces, fresh output as above.
    if (programIsa == Isa::Avx512) {
        overrideIsa(Isa::Avx2);
        for (const FilterCase& row : rows) {
            if (row.family != FilterFamily::Convolution) continue;
            const Comparison c = compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); });
            printRateLine("avx2 " + std::string(row.name), megapixels, c);
        }
        clearIsaOverride();
    }
    for (const Variant& variant : {Variant{"warm ", programIsa}, Variant{"baseline ", Isa::Baseline}}) {
        overrideIsa(variant.isa);
        for (const FilterCase& row : rows) {
            // One fresh result serves as the touched output for the timed runs.
            BenchSurface ready(row.apply(image));
            if (!ready) continue;
            const Comparison c =
                compareWithMemcpy(reference, kBenchRuns, [&] { return timeInto(row, image, ready.get()); });
            printRateLine(variant.prefix + std::string(row.name), megapixels, c);
        }
    }
    clearIsaOverride();
}

void benchFilterPlacements(const SDL_Surface* image, MemcpyReference& reference) {
    const Isa programIsa = activeIsa();
    // Where the allocator puts source and output must not matter: every
    // filter at each placement, on the program's instruction set, on AVX2
    // where the program runs AVX-512, and on the baseline.
    std::vector<Variant> placed = {Variant{"placed ", programIsa}};
    if (programIsa == Isa::Avx512) placed.push_back(Variant{"placed avx2 ", Isa::Avx2});
    placed.push_back(Variant{"placed baseline ", Isa::Baseline});
    for (const Variant& variant : placed) {
        overrideIsa(variant.isa);
        for (const FilterCase& row : allFilters()) {
            benchPlacements(variant.prefix + std::string(row.name), row, image, reference);
        }
    }
    clearIsaOverride();
    WorkerPool oneThread(1);
    const FilterPoolScope alone(oneThread);
    for (const FilterCase& row : allFilters()) {
        benchPlacements("placed " + std::string(kOneThread) + row.name, row, image, reference);
    }
}
