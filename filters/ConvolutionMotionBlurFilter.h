#pragma once

#include "ConvolutionFilter.h"

// A streak along the main diagonal: the mean of nine pixels from four up-left to four down-right.
class ConvolutionMotionBlurFilter : public ConvolutionFilter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
