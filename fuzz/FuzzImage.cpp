// libFuzzer target: arbitrary bytes go through SDL_image's loaders, the
// viewer's conversion to ARGB8888 and all twelve filters, on every instruction
// set the CPU has. The sanitizers catch memory errors, leaks and undefined
// behaviour; the checks here catch a filter that returns a wrong size or
// format, changes its source, writes into the padding after its output's last
// pixel, or gives other bits than its baseline build or the literal reference.
#include "FilterList.h"
#include "decoding/ImageReader.h"
#include "IsaScope.h"
#include "MarkedAllocator.h"
#include "SdlHandles.h"
#include "simd/CpuDispatch.h"
#include "TestImage.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Bigger images (of any shape) are skipped: under the sanitizers the twelve
// filters take about 0.4 us a pixel, and the fuzzer, rewarded by the higher
// loop counts, would spend its time on megapixel images. This many pixels
// still cover every block and tile size in the filters; only the quarter
// turns' streamed stores (2048 x 2048 and up) are left to the unit tests.
constexpr long long kMaxPixels = 1LL << 18;

struct CloseStream {
    void operator()(SDL_RWops* stream) const { SDL_RWclose(stream); }
};
using StreamPtr = std::unique_ptr<SDL_RWops, CloseStream>;

// The literal references take a remainder per tap: beyond this size they
// would cost more than everything else, and the fast builds are then only
// compared with each other.
constexpr long long kMaxLiteralPixels = 128 * 128;

const Isa kIsas[] = {Isa::Baseline, Isa::Avx2, Isa::Avx512};

[[noreturn]] void fail(const FilterCase& filter, Isa isa, const SDL_Surface* image, const char* what) {
    std::fprintf(stderr, "FILTER FAULT: %s (%s) on a %d x %d image: %s\n", filter.name, isaName(isa), image->w,
                 image->h, what);
    std::abort();
}

// The filters read a copy of the image whose pixel block ends exactly at the
// last pixel, so that AddressSanitizer reports any read past it. The base is
// aligned like SDL's own pixel blocks.
class ExactCopy {
public:
    explicit ExactCopy(const SDL_Surface* image)
        : bytes_(static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->h)),
          pixels_(::operator new(bytes_, kAlignment)),
          surface_(SDL_CreateRGBSurfaceWithFormatFrom(pixels_, image->w, image->h, 32, image->pitch,
                                                      SDL_PIXELFORMAT_ARGB8888)) {
        if (bytes_ > 0) std::memcpy(pixels_, image->pixels, bytes_);
    }
    ~ExactCopy() {
        surface_.reset();
        ::operator delete(pixels_, kAlignment);
    }
    ExactCopy(const ExactCopy&) = delete;
    ExactCopy& operator=(const ExactCopy&) = delete;

    const SDL_Surface* surface() const { return surface_.get(); }
    bool sameAs(const SDL_Surface* image) const {
        return bytes_ == 0 || std::memcmp(pixels_, image->pixels, bytes_) == 0;
    }

private:
    static constexpr std::align_val_t kAlignment{64};
    std::size_t bytes_;
    void* pixels_;
    SurfacePtr surface_;
};

// False when the filter rightly gave no result: SDL cannot make a surface of
// that size either (a 0 x 1000000000 image turns into rows too long for SDL).
bool checkShape(const FilterCase& filter, Isa isa, const SDL_Surface* image, const SDL_Surface* result) {
    const int wantW = filter.swapsSides ? image->h : image->w;
    const int wantH = filter.swapsSides ? image->w : image->h;
    if (!result) {
        const SurfacePtr probe(SDL_CreateRGBSurface(0, wantW, wantH, 32, 0, 0, 0, 0));
        if (probe) fail(filter, isa, image, "no result, though SDL can make a surface of that size");
        return false;
    }
    if (result->w != wantW || result->h != wantH) fail(filter, isa, image, "result has the wrong size");
    if (result->format->BytesPerPixel != 4 || result->pitch != 4 * result->w) {
        fail(filter, isa, image, "result is not a 32-bit surface with 4 * w bytes per row");
    }
    if (!paddingIntact(result)) fail(filter, isa, image, "wrote past the result's last pixel");
    return true;
}

bool samePixels(const SDL_Surface* a, const SDL_Surface* b) {
    const std::size_t bytes = static_cast<std::size_t>(a->pitch) * static_cast<std::size_t>(a->h);
    return bytes == 0 || std::memcmp(a->pixels, b->pixels, bytes) == 0;
}

void runFilters(const SDL_Surface* image) {
    const ExactCopy source(image);
    if (!source.surface()) return;
    const long long pixels = static_cast<long long>(image->w) * image->h;
    // An image without pixels still goes through every filter, but there is
    // nothing to compare.
    const bool literalToo = pixels > 0 && pixels <= kMaxLiteralPixels;
    const TestImage input = literalToo ? fromSurface(image) : TestImage{};
    for (const FilterCase& filter : allFilters()) {
        SurfacePtr baseline;
        for (const Isa isa : kIsas) {
            if (!isaSupported(isa)) continue;
            SurfacePtr result;
            {
                const IsaScope scope(isa);
                result.reset(filter.apply(source.surface()));
            }
            if (!source.sameAs(image)) fail(filter, isa, image, "changed its source");
            if (!checkShape(filter, isa, image, result.get())) continue;
            if (!baseline) {
                if (literalToo && !(fromSurface(result.get()) == filter.literal(input))) {
                    fail(filter, isa, image, "differs from the literal reference");
                }
                baseline = std::move(result);
            } else if (!samePixels(baseline.get(), result.get())) {
                fail(filter, isa, image, "differs from the baseline build");
            }
        }
    }
}

// Four loaders of SDL_image 2.6.3 (Debian 12's) crash or hang long before
// anything of ours runs, so every run would end there: GIF on some malformed
// files (a 57-byte one among them), XCF whenever an allocation fails (it reads
// into the null pointer it got), SVG on a dash pattern along a line 3e22 long
// (it loops, growing its buffers until one fails, then writes through the null
// pointer; it also leaks on invalid documents), XPM on a malformed colour
// table (it copies past the end of a line buffer). Up to that version the
// inputs they would take are left out, and their seeds wait for a newer one.
bool brokenLoaderWouldTake(SDL_RWops* bytes) {
    const SDL_version* linked = IMG_Linked_Version();
    if (SDL_VERSIONNUM(linked->major, linked->minor, linked->patch) > SDL_VERSIONNUM(2, 6, 3)) return false;
    return IMG_isGIF(bytes) || IMG_isXCF(bytes) || IMG_isSVG(bytes) || IMG_isXPM(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installMarkedAllocator();
    // Once for the whole run, as the viewer does before loading.
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read as the viewer reads files: zeros past the end, never stale memory.
    const StreamPtr bytes(zeroFilledAtEnd(SDL_RWFromConstMem(data, static_cast<int>(size))));
    if (!bytes || brokenLoaderWouldTake(bytes.get())) return 0;
    // As the viewer loads a file: by the formats SDL_image knows from their
    // bytes, or as TGA, which it takes only when the file's name says so.
    SurfacePtr loaded(IMG_Load_RW(bytes.get(), 0));
    if (!loaded && SDL_RWseek(bytes.get(), 0, RW_SEEK_SET) == 0) {
        loaded.reset(IMG_LoadTyped_RW(bytes.get(), 0, "TGA"));
    }
    if (!loaded) return 0;
    if (static_cast<long long>(loaded->w) * loaded->h > kMaxPixels) return 0;
    // The viewer's current image is always this conversion of what was loaded.
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!image) return 0;
    runFilters(image.get());
    return 0;
}
