#include "RotateRightFilter.h"

#include "DispatchedApply.h"
#include "QuarterTurn.h"

SDL_Surface* RotateRightFilter::apply(const SDL_Surface* source) {
    return applyDispatched<quarterturn::turnOnBaseline<true>, quarterturn::turnOnAvx2<true>>(
        *this, source, OutputShape::Transposed);
}
