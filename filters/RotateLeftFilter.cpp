#include "RotateLeftFilter.h"

#include "simd/DispatchedApply.h"
#include "simd/QuarterTurn.h"

SDL_Surface* RotateLeftFilter::apply(const SDL_Surface* source) {
    return applyDispatched<quarterturn::turnOnBaseline<false>, quarterturn::turnOnAvx2<false>>(
        *this, source, OutputShape::Transposed);
}
