#pragma once

#include "ConvolutionFilter.h"

// Edge detection with a lopsided 3 x 3 kernel whose weights add up to 0, so flat areas go black.
class ConvolutionEdgeFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
