#pragma once

#include "ConvolutionFilter.h"

// The edge kernel with one more on its strongest weight, so flat areas keep their colour.
class ConvolutionSharpenFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
