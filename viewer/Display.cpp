// Showing the current image: setImage makes a surface current, render draws it.
#include "ErrorBox.h"
#include "ImagePlacement.h"
#include "MemoryBudget.h"
#include "SdlHandles.h"
#include "Viewer.h"
#include "WindowSize.h"

namespace {
// Why showing an image failed: the box's title, and its text, or null for
// SDL's error text. No title: it was shown.
struct ShowFailure {
    const char* title = nullptr;
    const char* text = nullptr;
};

ShowFailure show(Viewer& viewer, SDL_Surface* source);
bool exceedsLimit(int size, int limit);
}  // namespace

int Viewer::setImage(SDL_Surface* source) {
    ShowFailure failure = show(*this, source);
    // A failed allocation is tried once more after the history made room.
    if (failure.title && !failure.text && isOutOfMemoryText(SDL_GetError()) && makeRoom(source)) {
        failure = show(*this, source);
    }
    if (!failure.title) return 0;
    if (failure.text) {
        showError(failure.title, failure.text);
    } else {
        showSdlError(failure.title);
    }
    return -1;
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
ShowFailure show(Viewer& viewer, SDL_Surface* source) {
    SDL_RendererInfo info;
    if (!viewer.renderer || SDL_GetRendererInfo(viewer.renderer, &info) != 0) return {"Renderer init error"};
    if (exceedsLimit(source->w, info.max_texture_width) || exceedsLimit(source->h, info.max_texture_height)) {
        return {"Image too large", "Image exceeds maximum texture dimensions"};
    }
    // The new texture and image are built aside and swapped in only when every
    // step worked, so a failure leaves the last good image on the screen.
    TexturePtr newTexture(
        SDL_CreateTexture(viewer.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, source->w, source->h));
    if (!newTexture) return {"Texture init error"};
    SurfacePtr converted(SDL_ConvertSurfaceFormat(source, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) return {"Surface convert error"};
    if (SDL_UpdateTexture(newTexture.get(), nullptr, converted->pixels, converted->pitch) != 0) {
        return {"Texture update error"};
    }

    const bool resized = !viewer.image || viewer.image->w != converted->w || viewer.image->h != converted->h;
    SDL_DestroyTexture(viewer.texture);
    viewer.texture = newTexture.release();
    // A copy no node holds goes with the image it was.
    SDL_FreeSurface(viewer.shownCopy);
    viewer.shownCopy = nullptr;
    viewer.image = converted.release();
    if (resized) {
        SDL_Rect size{};
        computeWindowSize(viewer.image, size);
        SDL_SetWindowSize(viewer.window, size.w, size.h);
    }
    viewer.render();
    return {};
}

// A renderer reports 0 when it has no limit on that side.
bool exceedsLimit(int size, int limit) { return limit > 0 && size > limit; }
}  // namespace
