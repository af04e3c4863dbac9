#include "RotateRightFilter.h"

#include "simd/DispatchedApply.h"
#include "simd/QuarterTurn.h"

SDL_Surface* RotateRightFilter::apply(const SDL_Surface* source) {
    return applyDispatched<quarterturn::turnOnBaseline<true>, quarterturn::turnOnAvx2<true>>(
        *this, source, OutputShape::Transposed);
}
