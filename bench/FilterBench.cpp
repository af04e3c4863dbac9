#include "FilterBench.h"

#include "BenchImage.h"
#include "CpuDispatch.h"
#include "FilterTable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

double timeFresh(const FilterBenchRow& row, const SDL_Surface* image) {
    const double start = nowSeconds();
    BenchSurface out(row.applyFresh(image));
    const double seconds = nowSeconds() - start;
    if (!out) std::printf("%s failed: %s\n", row.name, SDL_GetError());
    return seconds;
}

double timeInto(const FilterBenchRow& row, const SDL_Surface* image, SDL_Surface* ready) {
    const double start = nowSeconds();
    row.applyInto(image, ready);
    return nowSeconds() - start;
}

}  // namespace

void benchFilters(const SDL_Surface* image, MemcpyReference& reference) {
    const double megapixels = static_cast<double>(image->w) * image->h / 1e6;
    const std::vector<FilterBenchRow>& rows = filterTable();

    for (const FilterBenchRow& row : rows) {
        const Comparison c = compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); });
        printRateLine(row.name, megapixels, c);
    }

    const Isa programIsa = activeIsa();
    struct Variant {
        const char* prefix;
        Isa isa;
    };
    for (const Variant& variant : {Variant{"warm ", programIsa}, Variant{"baseline ", Isa::Baseline}}) {
        overrideIsa(variant.isa);
        for (const FilterBenchRow& row : rows) {
            // One fresh result serves as the touched output for the timed runs.
            BenchSurface ready(row.applyFresh(image));
            if (!ready) continue;
            const Comparison c =
                compareWithMemcpy(reference, kBenchRuns, [&] { return timeInto(row, image, ready.get()); });
            printRateLine(variant.prefix + std::string(row.name), megapixels, c);
        }
    }
    clearIsaOverride();
}
