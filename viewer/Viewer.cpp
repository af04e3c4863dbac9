// The Viewer's life: start-up and teardown.
#include "Viewer.h"

#include "ErrorBox.h"
#include "ImageReader.h"
#include "SdlHandles.h"
#include "WindowSize.h"

#include <SDL_image.h>

#include <string>

namespace {
constexpr const char* kWindowTitle = "Kelvor 2";
constexpr const char* kIconFile = "kvrico32.png";
}  // namespace

int Viewer::init(const char* path) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        showSdlError("Video init error");
        return -1;
    }
    // A partial result is no error: IMG_Load says what it cannot read.
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF);
    SurfacePtr loaded(loadImageFile(path));
    // Kept before the icon's load can overwrite it.
    const std::string loadError = loaded ? "" : SDL_GetError();
    SurfacePtr icon(IMG_Load(kIconFile));
    IMG_Quit();
    if (!loaded) {
        showError("Image init error", loadError.c_str());
        return -1;
    }

    SDL_Rect size{};
    computeWindowSize(loaded.get(), size);
    window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h, 0);
    if (!window) {
        showSdlError("Window init error");
        return -1;
    }
    if (icon) SDL_SetWindowIcon(window, icon.get());
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        showSdlError("Renderer init error");
        return -1;
    }
    if (setImage(loaded.get()) != 0) return -1;
    record();
    return 0;
}

void Viewer::shutdown() {
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    history.release();
    SDL_FreeSurface(shownCopy);
    shownCopy = nullptr;
    image = nullptr;
}
