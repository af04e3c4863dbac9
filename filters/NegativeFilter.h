#pragma once

#include "Filter.h"

// Each channel c becomes 255 - c; the result is opaque.
class NegativeFilter : public Filter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
