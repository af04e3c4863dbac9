/*
 * Turns clockwise by passing true for turn's Clockwise argument: in a 3 x 2 source, pixel (0, 0)
 * lands at (1, 0).
 */
#include "RotateRightFilter.h"

#include "simd/DispatchedApply.h"
#include "simd/QuarterTurn.h"

SDL_Surface* RotateRightFilter::apply(const SDL_Surface* source) {
    using namespace quarterturn;
    return applyDispatched<turn<true, BaselineLines>, turn<true, Avx2Lines>>(*this, source, OutputShape::Transposed,
                                                                           turnTiles);
}
