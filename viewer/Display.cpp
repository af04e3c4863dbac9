// Showing the current image: setImage makes a surface current, render draws it.
#include "ErrorBox.h"
#include "ImagePlacement.h"
#include "SdlHandles.h"
#include "Viewer.h"
#include "WindowSize.h"

namespace {
bool exceedsLimit(int size, int limit);
}  // namespace

int Viewer::setImage(SDL_Surface* source) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) {
        showSdlError("Renderer init error");
        return -1;
    }
    if (exceedsLimit(source->w, info.max_texture_width) || exceedsLimit(source->h, info.max_texture_height)) {
        showError("Image too large", "Image exceeds maximum texture dimensions");
        return -1;
    }
    // The new texture and image are built aside and swapped in only when every
    // step worked, so a failure leaves the last good image on the screen.
    TexturePtr newTexture(
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, source->w, source->h));
    if (!newTexture) {
        showSdlError("Texture init error");
        return -1;
    }
    SurfacePtr converted(SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) {
        showSdlError("Surface convert error");
        return -1;
    }
    if (SDL_UpdateTexture(newTexture.get(), nullptr, converted->pixels, converted->pitch) != 0) {
        showSdlError("Texture update error");
        return -1;
    }

    const bool resized = !image || image->w != converted->w || image->h != converted->h;
    SDL_DestroyTexture(texture);
    texture = newTexture.release();
    // A copy no node holds goes with the image it was.
    SDL_FreeSurface(shownCopy);
    shownCopy = nullptr;
    image = converted.release();
    if (resized) {
        SDL_Rect size{};
        computeWindowSize(image, size);
        SDL_SetWindowSize(window, size.w, size.h);
    }
    render();
    return 0;
}

void Viewer::render() {
    if (!renderer) return;
    // Cleared first: nothing undefined around a small image or in fullscreen.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (image && texture) {
        int targetW = 0;
        int targetH = 0;
        SDL_GetRendererOutputSize(renderer, &targetW, &targetH);
        const ImagePlacement placement = placeImage(image->w, image->h, targetW, targetH);
        SDL_UpdateTexture(texture, nullptr, image->pixels, image->pitch);
        SDL_RenderCopy(renderer, texture, nullptr, placement.wholeTarget ? nullptr : &placement.rect);
    }
    SDL_RenderPresent(renderer);
}

namespace {
// A renderer reports 0 when it has no limit on that side.
bool exceedsLimit(int size, int limit) { return limit > 0 && size > limit; }
}  // namespace
