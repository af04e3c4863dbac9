#include "RotateLeftFilter.h"

#include "CpuDispatch.h"
#include "QuarterTurn.h"

namespace {

void turnBaseline(const SDL_Surface& source, SDL_Surface& out) { quarterturn::turn<false>(source, out); }

#if KELVOR_HAVE_AVX2_CLONES
KELVOR_TARGET_AVX2 void turnAvx2(const SDL_Surface& source, SDL_Surface& out) { quarterturn::turn<false>(source, out); }
#endif

}  // namespace

SDL_Surface* RotateLeftFilter::apply(const SDL_Surface* source) {
    if (!hasWordPixels(source)) return nullptr;
    SDL_Surface* out = createSurface(source->h, source->w);
    if (!out || source->w <= 0 || source->h <= 0) return out;
#if KELVOR_HAVE_AVX2_CLONES
    if (activeIsa() == Isa::Avx2) {
        turnAvx2(*source, *out);
        return out;
    }
#endif
    turnBaseline(*source, *out);
    return out;
}
