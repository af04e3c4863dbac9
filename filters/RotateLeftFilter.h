#pragma once

#include "Filter.h"

// A quarter turn counter-clockwise: a w x h source gives an h x w output.
class RotateLeftFilter : public Filter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
