#pragma once

#include "Filter.h"

// Mirror image left to right; whole words are moved.
class FlipHorizontalFilter : public Filter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
