#pragma once

#include "Filter.h"

// Mirror image top to bottom; whole words are moved.
class FlipVerticalFilter : public Filter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
