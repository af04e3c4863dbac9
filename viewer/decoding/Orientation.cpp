#include "decoding/Orientation.h"

#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"
#include "parallel/WorkerPool.h"

namespace {
// Transpose: a right turn mirrored left to right; transverse: mirrored top to bottom.
const TurnSteps kToUpright[] = {
    {0, {}},
    {0, {}},
    {1, {Turn::FlipHorizontal}},
    {2, {Turn::FlipHorizontal, Turn::FlipVertical}},
    {1, {Turn::FlipVertical}},
    {2, {Turn::RotateRight, Turn::FlipHorizontal}},
    {1, {Turn::RotateRight}},
    {2, {Turn::RotateRight, Turn::FlipVertical}},
    {1, {Turn::RotateLeft}},
};

// After libtiff's mirrors, 5 and 7 are a transpose away, 6 and 8 a transverse.
const int kAfterTiffReader[] = {1, 1, 1, 1, 1, 5, 7, 5, 7};

bool isOrientation(int value) { return value >= 1 && value <= 8; }

// The filters move whole words; their output is made in the current image's
// format, so that the alpha byte they carry stays alpha.
template <class Base>
class KeepingAlpha final : public Base {
public:
    SDL_Surface* createSurface(int width, int height) override {
        return SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    }
};

SDL_Surface* applyTurn(Turn turn, const SDL_Surface* image) {
    switch (turn) {
    case Turn::FlipHorizontal: return KeepingAlpha<FlipHorizontalFilter>().apply(image);
    case Turn::FlipVertical: return KeepingAlpha<FlipVerticalFilter>().apply(image);
    case Turn::RotateRight: return KeepingAlpha<RotateRightFilter>().apply(image);
    case Turn::RotateLeft: return KeepingAlpha<RotateLeftFilter>().apply(image);
    }
    return nullptr;
}
}  // namespace

TurnSteps stepsToUpright(int orientation) { return kToUpright[isOrientation(orientation) ? orientation : 0]; }

int orientationAfterTiffReader(int orientation) {
    return kAfterTiffReader[isOrientation(orientation) ? orientation : 0];
}

SurfacePtr turnUpright(SurfacePtr image, const TurnSteps& steps) {
    // On the calling thread alone: the icon is decoded in a forked child after
    // this, and the filters' workers must not exist yet when the program forks.
    WorkerPool callerAlone(1);
    FilterPoolScope scope(callerAlone);
    for (int i = 0; i < steps.count && image; ++i) {
        SurfacePtr turned(applyTurn(steps.steps[i], image.get()));
        image = std::move(turned);
    }
    return image;
}
