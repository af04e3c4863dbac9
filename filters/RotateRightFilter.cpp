#include "RotateRightFilter.h"

#include "DispatchedApply.h"
#include "QuarterTurn.h"

SDL_Surface* RotateRightFilter::apply(const SDL_Surface* source) {
    return applyDispatched<quarterturn::turn<true>>(*this, source, OutputShape::Transposed);
}
