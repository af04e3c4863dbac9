#pragma once

#include "Filter.h"
#include "simd/CpuDispatch.h"
#include "simd/SurfaceRows.h"

// The apply that the point and geometric filters share: a fresh output from
// the filter's createSurface, filled by one loop body compiled once for the
// baseline and once for AVX2, and run on the best the CPU has. A body with
// code of its own for AVX2 (intrinsics the baseline cannot compile) comes as
// two: the baseline's and the AVX2 clone's.

using SurfaceBody = void (*)(const SDL_Surface& source, SDL_Surface& out);

enum class OutputShape { SameAsSource, Transposed };

template <SurfaceBody body>
void runBaseline(const SDL_Surface& source, SDL_Surface& out) {
    body(source, out);
}

#if KELVOR_HAVE_AVX2_CLONES
// Flattened: GCC inlines callees into callers before those into theirs, so
// a body's AVX2 helpers (QuarterTurn.h) inline only into the clone's entry.
template <SurfaceBody body>
KELVOR_TARGET_AVX2 __attribute__((flatten)) void runAvx2(const SDL_Surface& source, SDL_Surface& out) {
    body(source, out);
}
#endif

template <SurfaceBody baselineBody, SurfaceBody avx2Body = baselineBody>
SDL_Surface* applyDispatched(Filter& filter, const SDL_Surface* source, OutputShape shape) {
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
    bodies[activeIsa()](*source, *out);
    return out;
}
