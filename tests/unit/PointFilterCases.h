#pragma once

#include "CpuDispatch.h"
#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "GrayscaleFilter.h"
#include "LiteralFilters.h"
#include "NegativeFilter.h"
#include "PlacedSurface.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"
#include "TestImage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// The six point and geometric filters as one table, so that every property is
// checked on all of them, plus test-only subclasses that replace createSurface.

// Forces one instruction set for the scope; skips the test when the CPU lacks it.
class IsaScope {
public:
    explicit IsaScope(Isa isa) { overrideIsa(isa); }
    ~IsaScope() { clearIsaOverride(); }
    IsaScope(const IsaScope&) = delete;
    IsaScope& operator=(const IsaScope&) = delete;
};

#define SKIP_UNLESS_SUPPORTED(isa) \
    if (!isaSupported(isa)) GTEST_SKIP() << isaName(isa) << " not supported on this CPU"

// createSurface fails, as SDL_CreateRGBSurface may when memory runs out.
template <class F>
class WithoutOutput : public F {
public:
    SDL_Surface* createSurface(int, int) override {
        ++calls;
        return nullptr;
    }
    int calls = 0;
};

// Output rows longer than the width, every word preset, so a filter that
// steps through rows by width instead of pitch writes in the wrong places.
template <class F>
class PaddedOutput : public F {
public:
    static constexpr int kPadWords = 3;
    static constexpr uint32_t kCanary = 0x5AA5C33Cu;

    SDL_Surface* createSurface(int width, int height) override {
        pitchWords = width + kPadWords;
        words.assign(static_cast<size_t>(pitchWords) * static_cast<size_t>(height), kCanary);
        return SDL_CreateRGBSurfaceWithFormatFrom(words.data(), width, height, 32, pitchWords * 4,
                                                  SDL_PIXELFORMAT_RGB888);
    }
    bool paddingIntact(int width, int height) const {
        for (int y = 0; y < height; ++y)
            for (int x = width; x < pitchWords; ++x)
                if (words[static_cast<size_t>(y) * pitchWords + x] != kCanary) return false;
        return true;
    }
    int pitchWords = 0;
    std::vector<uint32_t> words;
};

struct PaddedResult {
    TestImage image;
    bool paddingIntact = false;
};

struct PointFilterCase {
    const char* name;
    TestImage (*literal)(const TestImage&);
    bool turnsImage;  // the output is h x w
    bool opaque;      // writes 0xFF into every top byte instead of moving words
    SDL_Surface* (*apply)(const SDL_Surface* source);
    // apply with a failing createSurface; reports how often createSurface was called.
    SDL_Surface* (*applyWithoutOutput)(const SDL_Surface* source, int* createCalls);
    PaddedResult (*applyIntoPadded)(const SDL_Surface* source);
    // apply with source and output at chosen offsets past a 64-byte boundary.
    TestImage (*applyPlaced)(const TestImage& in, size_t sourceOffset, size_t outputOffset);
};

template <class F>
PointFilterCase pointFilterCase(const char* name, TestImage (*literal)(const TestImage&), bool turnsImage,
                                bool opaque) {
    PointFilterCase c{name, literal, turnsImage, opaque, nullptr, nullptr, nullptr, applyPlaced<F>};
    c.apply = [](const SDL_Surface* source) {
        F filter;
        return filter.apply(source);
    };
    c.applyWithoutOutput = [](const SDL_Surface* source, int* createCalls) {
        WithoutOutput<F> filter;
        SDL_Surface* out = filter.apply(source);
        *createCalls = filter.calls;
        return out;
    };
    c.applyIntoPadded = [](const SDL_Surface* source) {
        PaddedOutput<F> filter;
        TestSurface out(filter.apply(source));
        PaddedResult result;
        if (!out) return result;
        result.image = fromSurface(out.get());
        result.paddingIntact = filter.paddingIntact(out->w, out->h);
        return result;
    };
    return c;
}

inline const std::vector<PointFilterCase>& pointFilters() {
    static const std::vector<PointFilterCase> cases = {
        pointFilterCase<GrayscaleFilter>("Grayscale", literalGrayscale, false, true),
        pointFilterCase<NegativeFilter>("Negative", literalNegative, false, true),
        pointFilterCase<FlipHorizontalFilter>("FlipHorizontal", literalFlipHorizontal, false, false),
        pointFilterCase<FlipVerticalFilter>("FlipVertical", literalFlipVertical, false, false),
        pointFilterCase<RotateLeftFilter>("RotateLeft", literalRotateLeft, true, false),
        pointFilterCase<RotateRightFilter>("RotateRight", literalRotateRight, true, false),
    };
    return cases;
}

inline const PointFilterCase& pointFilter(const std::string& name) {
    for (const PointFilterCase& c : pointFilters())
        if (name == c.name) return c;
    ADD_FAILURE() << "no filter " << name;
    return pointFilters().front();
}

// The filter's output for `image`, given as an ARGB8888 surface like the current image.
inline TestImage applyTo(const PointFilterCase& filter, const TestImage& image) {
    TestSurface source = toSurface(image);
    if (!source) {
        ADD_FAILURE() << "cannot make a source surface: " << SDL_GetError();
        return {};
    }
    TestSurface out(filter.apply(source.get()));
    if (!out) {
        ADD_FAILURE() << filter.name << " returned null: " << SDL_GetError();
        return {};
    }
    return fromSurface(out.get());
}

// A row-major image from a list of words.
inline TestImage imageOf(int w, int h, std::vector<uint32_t> words) {
    TestImage image;
    image.w = w;
    image.h = h;
    image.px = std::move(words);
    return image;
}
