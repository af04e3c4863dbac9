#include "FilterBench.h"

#include "BenchImage.h"
#include "CpuDispatch.h"
#include "FilterList.h"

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

}  // namespace

void benchFilters(const SDL_Surface* image, MemcpyReference& reference) {
    const double megapixels = static_cast<double>(image->w) * image->h / 1e6;
    const std::vector<FilterCase>& rows = allFilters();

    for (const FilterCase& row : rows) {
        const Comparison c = compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); });
        printRateLine(row.name, megapixels, literalRate(row, image), c);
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
    struct Variant {
        const char* prefix;
        Isa isa;
    };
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
