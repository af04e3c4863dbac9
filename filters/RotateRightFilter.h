#pragma once

#include "Filter.h"

// A quarter turn clockwise: a w x h source gives an h x w output.
class RotateRightFilter : public Filter {
public:
    SDL_Surface* apply(const SDL_Surface* source) override;
};
