#pragma once

#include "ConvolutionFilter.h"

// The mean of the 3 x 3 neighbourhood.
class ConvolutionMeanFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
