#pragma once

#include "Filter.h"

// Luminance of each pixel as an opaque grey.
class GrayscaleFilter : public Filter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
