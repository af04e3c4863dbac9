// libFuzzer target: arbitrary bytes go through SDL_image's loaders, the
// viewer's conversion to ARGB8888 and all twelve filters. The sanitizers catch
// memory errors, leaks and undefined behaviour; the checks here catch a filter
// that returns a wrong size or format, changes its source, or writes into the
// padding after its output's last pixel.
#include "ConvolutionBlurFilter.h"
#include "ConvolutionEdgeFilter.h"
#include "ConvolutionEmbossFilter.h"
#include "ConvolutionMeanFilter.h"
#include "ConvolutionMotionBlurFilter.h"
#include "ConvolutionSharpenFilter.h"
#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "GrayscaleFilter.h"
#include "MarkedAllocator.h"
#include "NegativeFilter.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"
#include "SdlHandles.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bigger images (of any shape) are skipped: under the sanitizers the twelve
// filters take about 0.4 us a pixel, and the fuzzer, rewarded by the higher
// loop counts, would spend its time on megapixel images. This many pixels
// still cover every block and tile size in the filters; only the quarter
// turns' streamed stores (2048 x 2048 and up) are left to the unit tests.
constexpr long long kMaxPixels = 1LL << 18;

struct FilterCase {
    const char* name;
    bool swapsSides;
    SDL_Surface* (*apply)(const SDL_Surface*);
};

// A fresh filter for every call, as a key command makes one.
template <class F>
SDL_Surface* applyFresh(const SDL_Surface* source) {
    F filter;
    return filter.apply(source);
}

const FilterCase kFilters[] = {
    {"GrayscaleFilter", false, applyFresh<GrayscaleFilter>},
    {"NegativeFilter", false, applyFresh<NegativeFilter>},
    {"FlipHorizontalFilter", false, applyFresh<FlipHorizontalFilter>},
    {"FlipVerticalFilter", false, applyFresh<FlipVerticalFilter>},
    {"RotateLeftFilter", true, applyFresh<RotateLeftFilter>},
    {"RotateRightFilter", true, applyFresh<RotateRightFilter>},
    {"ConvolutionBlurFilter", false, applyFresh<ConvolutionBlurFilter>},
    {"ConvolutionMotionBlurFilter", false, applyFresh<ConvolutionMotionBlurFilter>},
    {"ConvolutionEdgeFilter", false, applyFresh<ConvolutionEdgeFilter>},
    {"ConvolutionEmbossFilter", false, applyFresh<ConvolutionEmbossFilter>},
    {"ConvolutionMeanFilter", false, applyFresh<ConvolutionMeanFilter>},
    {"ConvolutionSharpenFilter", false, applyFresh<ConvolutionSharpenFilter>},
};

[[noreturn]] void fail(const FilterCase& filter, const SDL_Surface* image, const char* what) {
    std::fprintf(stderr, "FILTER FAULT: %s on a %d x %d image: %s\n", filter.name, image->w, image->h, what);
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

void checkResult(const FilterCase& filter, const SDL_Surface* image, const SDL_Surface* result) {
    if (!result) fail(filter, image, "no result");
    const int wantW = filter.swapsSides ? image->h : image->w;
    const int wantH = filter.swapsSides ? image->w : image->h;
    if (result->w != wantW || result->h != wantH) fail(filter, image, "result has the wrong size");
    if (result->format->BytesPerPixel != 4 || result->pitch != 4 * result->w) {
        fail(filter, image, "result is not a 32-bit surface with 4 * w bytes per row");
    }
    if (!paddingIntact(result)) fail(filter, image, "wrote past the result's last pixel");
}

void runFilters(const SDL_Surface* image) {
    const ExactCopy source(image);
    if (!source.surface()) return;
    for (const FilterCase& filter : kFilters) {
        SurfacePtr result(filter.apply(source.surface()));
        checkResult(filter, image, result.get());
        if (!source.sameAs(image)) fail(filter, image, "changed its source");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    installMarkedAllocator();
    // Once for the whole run, as the viewer does before loading.
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SurfacePtr loaded(IMG_Load_RW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1));
    if (!loaded) return 0;
    if (static_cast<long long>(loaded->w) * loaded->h > kMaxPixels) return 0;
    // The viewer's current image is always this conversion of what was loaded.
    SurfacePtr image(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!image) return 0;
    runFilters(image.get());
    return 0;
}
