// Systems without a sealable shared memory object: there is never one, and
// the pixels always come through the pipe.
#include "decoding/SharedPixels.h"

int createPixelObject(size_t) { return -1; }

bool putPixels(int, SDL_Surface*) {
    SDL_SetError("No shared memory object");
    return false;
}

SurfacePtr pixelsToWrite(int, int, int) {
    SDL_SetError("No shared memory object");
    return nullptr;
}

bool sealPixels(int) { return false; }

TakenPixels takePixels(int, int, int) { return {}; }
