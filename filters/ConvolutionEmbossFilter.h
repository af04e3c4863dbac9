#pragma once

#include "ConvolutionFilter.h"

// Relief: the difference across the diagonal, on a mid-grey of 128.
class ConvolutionEmbossFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
