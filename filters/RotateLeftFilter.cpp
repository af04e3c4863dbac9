/*
 * Turns counter-clockwise by passing false for turn's Clockwise argument: in a 3 x 2 source, pixel
 * (0, 0) lands at (0, 2).
 */
#include "RotateLeftFilter.h"

#include "simd/DispatchedApply.h"
#include "simd/QuarterTurn.h"

SDL_Surface* RotateLeftFilter::apply(const SDL_Surface* source) {
    using namespace quarterturn;
    return applyDispatched<turn<false, BaselineLines>, turn<false, Avx2Lines>>(*this, source, OutputShape::Transposed,
                                                                           turnTiles);
}
