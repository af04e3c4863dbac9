#pragma once

#include "Filter.h"
#include "parallel/WorkerPool.h"
#include "simd/CpuDispatch.h"
#include "simd/SurfaceRows.h"

#include <algorithm>
#include <cstddef>

// The apply that the point and geometric filters share: a fresh output from
// the filter's createSurface, filled by one loop body compiled once for the
// baseline and once for AVX2, and run on the best the CPU has. A body with
// code of its own for AVX2 (intrinsics the baseline cannot compile) comes as
// two: the baseline's and the AVX2 clone's.
//
// The output is made in bands on the filter pool (parallel/WorkerPool.h):
// a body fills units [begin, end) of the output, each of the whole output's
// rows for a row filter, or of the quarter turns' tiles, and decides on
// streaming stores by the whole output, so a band's bytes are those of
// the one-thread run.

using SurfaceBody = void (*)(const SDL_Surface& source, SDL_Surface& out, int begin, int end);

enum class OutputShape { SameAsSource, Transposed };

// How an output divides into the units a body fills.
struct BandUnits {
    int count;
    size_t bytesEach;  // of the output, at most, per unit
};

inline BandUnits outputRows(const SDL_Surface&, const SDL_Surface& out) {
    return {out.h, static_cast<size_t>(out.pitch)};
}

// Below this many output bytes a band costs more to hand to a thread than the
// thread saves (docs/performance.md).
constexpr size_t kMinBandBytes = size_t{4} << 20;

inline int minUnitsPerBand(const BandUnits& units) {
    if (units.bytesEach == 0) return 1;
    return static_cast<int>(std::min<size_t>((kMinBandBytes + units.bytesEach - 1) / units.bytesEach, 1u << 30));
}

template <SurfaceBody body>
void runBaseline(const SDL_Surface& source, SDL_Surface& out, int begin, int end) {
    body(source, out, begin, end);
}

#if KELVOR_HAVE_AVX2_CLONES
// Flattened: GCC inlines callees into callers before those into theirs, so
// a body's AVX2 helpers (QuarterTurn.h) inline only into the clone's entry.
template <SurfaceBody body>
KELVOR_TARGET_AVX2 __attribute__((flatten)) void runAvx2(const SDL_Surface& source, SDL_Surface& out, int begin,
                                                          int end) {
    body(source, out, begin, end);
}
#endif

template <SurfaceBody baselineBody, SurfaceBody avx2Body = baselineBody>
SDL_Surface* applyDispatched(Filter& filter, const SDL_Surface* source, OutputShape shape,
                             BandUnits (*units)(const SDL_Surface& source, const SDL_Surface& out) = outputRows) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = shape == OutputShape::Transposed ? filter.createSurface(source->h, source->w)
                                                        : filter.createSurface(source->w, source->h);
    if (!out || source->w <= 0 || source->h <= 0) return out;
#if KELVOR_HAVE_AVX2_CLONES
    // AVX-512 runs the AVX2 clone.
    constexpr ByIsa<SurfaceBody> bodies{runBaseline<baselineBody>, runAvx2<avx2Body>, runAvx2<avx2Body>};
#else
    constexpr ByIsa<SurfaceBody> bodies{runBaseline<baselineBody>, runBaseline<baselineBody>,
                                        runBaseline<baselineBody>};
#endif
    const SurfaceBody run = bodies[activeIsa()];
    const BandUnits split = units(*source, *out);
    parallelRows(split.count, minUnitsPerBand(split), [&](int begin, int end) { run(*source, *out, begin, end); });
    return out;
}
