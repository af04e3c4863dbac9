#include "FilterBench.h"

#include "BenchImage.h"
#include "CpuDispatch.h"
#include "FilterTable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

// The literal references take seconds on the whole image, so they run once on
// the top rows only: a rate per pixel is all that is compared.
constexpr int kLiteralRows = 32;
// Eight placements per filter: fewer runs each keep the whole table quick.
constexpr int kPlacementRuns = 5;

double literalRate(const FilterBenchRow& row, const SDL_Surface* image) {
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

double timeInto(const FilterBenchRow& row, const SDL_Surface* image, SDL_Surface* ready) {
    const double start = nowSeconds();
    row.applyInto(image, ready);
    return nowSeconds() - start;
}

// A surface whose pixels start `offset` bytes past a 64-byte boundary, rows
// exactly 4 * width bytes apart, every byte already touched: where the
// allocator happens to put an image, without its page faults.
class PlacedSurface {
public:
    PlacedSurface(int width, int height, Uint32 format, size_t offset)
        : bytes_(static_cast<size_t>(width) * 4 * static_cast<size_t>(height)),
          buffer_(new (std::nothrow) unsigned char[bytes_ + 64 + offset]) {
        if (!buffer_) return;
        const uintptr_t start = reinterpret_cast<uintptr_t>(buffer_.get());
        unsigned char* pixels = buffer_.get() + ((64 - start % 64) % 64) + offset;
        std::memset(pixels, 0, bytes_);
        surface_.reset(SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4, format));
    }
    SDL_Surface* get() const { return surface_.get(); }

private:
    size_t bytes_;
    std::unique_ptr<unsigned char[]> buffer_;
    BenchSurface surface_;
};

struct Variant {
    const char* prefix;
    Isa isa;
};

constexpr size_t kOutputOffsets[] = {0, 16, 32, 48};
constexpr size_t kSourceOffsets[] = {0, 32};

struct Placement {
    double ratio;
    size_t outputOffset;
    size_t sourceOffset;
};

// Every output placement against every source placement, each its own
// comparison with memcpy; prints the worst and the best ratio.
void benchPlacements(const std::string& label, const FilterBenchRow& row, const SDL_Surface* image,
                     MemcpyReference& reference) {
    BenchSurface shape(row.applyFresh(image));
    if (!shape) return;
    Placement worst{1e9, 0, 0};
    Placement best{0.0, 0, 0};
    for (size_t sourceOffset : kSourceOffsets) {
        PlacedSurface source(image->w, image->h, SDL_PIXELFORMAT_ARGB8888, sourceOffset);
        if (!source.get()) return;
        for (int y = 0; y < image->h; ++y) {
            std::memcpy(static_cast<unsigned char*>(source.get()->pixels) + static_cast<size_t>(y) * source.get()->pitch,
                        static_cast<const unsigned char*>(image->pixels) + static_cast<size_t>(y) * image->pitch,
                        static_cast<size_t>(image->w) * 4);
        }
        for (size_t outputOffset : kOutputOffsets) {
            PlacedSurface out(shape->w, shape->h, shape->format->format, outputOffset);
            if (!out.get()) return;
            row.applyInto(source.get(), out.get());
            const Comparison c =
                compareWithMemcpy(reference, kPlacementRuns, [&] { return timeInto(row, source.get(), out.get()); });
            const double ratio = c.memcpySeconds / c.seconds;
            if (ratio < worst.ratio) worst = {ratio, outputOffset, sourceOffset};
            if (ratio > best.ratio) best = {ratio, outputOffset, sourceOffset};
        }
    }
    std::printf("%-36s worst %.2f (out +%zu, src +%zu)  best %.2f (out +%zu, src +%zu)\n", label.c_str(),
                worst.ratio, worst.outputOffset, worst.sourceOffset, best.ratio, best.outputOffset,
                best.sourceOffset);
    std::fflush(stdout);
}

}  // namespace

void benchFilters(const SDL_Surface* image, MemcpyReference& reference) {
    const double megapixels = static_cast<double>(image->w) * image->h / 1e6;
    const std::vector<FilterBenchRow>& rows = filterTable();

    for (const FilterBenchRow& row : rows) {
        const Comparison c = compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); });
        if (row.literal) {
            printRateLine(row.name, megapixels, literalRate(row, image), c);
        } else {
            printRateLine(row.name, megapixels, c);
        }
    }

    const Isa programIsa = activeIsa();
    // The convolutions' AVX-512 code beside the AVX2 code it replaces, fresh output as above.
    if (programIsa == Isa::Avx512) {
        overrideIsa(Isa::Avx2);
        for (const FilterBenchRow& row : rows) {
            if (!row.literal) continue;
            const Comparison c = compareWithMemcpy(reference, kBenchRuns, [&] { return timeFresh(row, image); });
            printRateLine("avx2 " + std::string(row.name), megapixels, c);
        }
        clearIsaOverride();
    }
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
        for (const FilterBenchRow& row : filterTable()) {
            benchPlacements(variant.prefix + std::string(row.name), row, image, reference);
        }
    }
    clearIsaOverride();
}
