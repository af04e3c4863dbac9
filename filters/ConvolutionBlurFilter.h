#pragma once

#include "ConvolutionFilter.h"

// A soft blur: the pixel and its four direct neighbours, a fifth each.
class ConvolutionBlurFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
