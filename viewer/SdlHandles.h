#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>

// Owning handles for SDL objects that live inside one function, so that every
// early return releases them.
struct SdlDeleter {
    // Pixels a surface was made over (SDL_CreateRGBSurfaceWithFormatFrom) and
    // owns, such as a mapping, which SDL leaves alone: released after it by
    // `releasePixels`. Null for the surfaces SDL allocates.
    void (*releasePixels)(void* pixels, size_t bytes) = nullptr;
    void* pixels = nullptr;
    size_t pixelBytes = 0;

    void operator()(SDL_Surface* s) const {
        SDL_FreeSurface(s);
        if (releasePixels) releasePixels(pixels, pixelBytes);
    }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};

// A surface moves with its deleter, so that one made over owned pixels keeps
// them to its end. Such a surface is freed through its handle alone: release()
// would hand out a bare surface whose pixels nothing releases.
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using CursorPtr = std::unique_ptr<SDL_Cursor, SdlDeleter>;
