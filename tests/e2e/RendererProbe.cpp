/*
 * Sets up SDL video, a hidden window and a renderer in turn, giving up with nothing at the first
 * failure, and tears them all down before returning. DISPLAY stays changed in this process
 * afterwards.
 */
#include "RendererProbe.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>

namespace {
struct SdlSession {
    bool ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    ~SdlSession() { SDL_Quit(); }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
}  // namespace

std::optional<RendererLimits> probeRenderer(const std::string& display, const std::string& driver) {
    // SDL's X11 driver opens the display that DISPLAY names.
    setenv("DISPLAY", display.c_str(), 1);
    // Above what the environment asks for (the sanitizer run asks for software).
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
    // Declared before the window and renderer so that it is destroyed last: SDL_Quit must follow
    // their release.
    const SdlSession sdl;
    if (!sdl.ok) return std::nullopt;
    const std::unique_ptr<SDL_Window, WindowDeleter> window(
        SDL_CreateWindow("renderer probe", 0, 0, 16, 16, SDL_WINDOW_HIDDEN));
    if (!window) return std::nullopt;
    // Index -1 leaves the choice to SDL, which then consults the render driver hint.
    const std::unique_ptr<SDL_Renderer, RendererDeleter> renderer(SDL_CreateRenderer(window.get(), -1, 0));
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer.get(), &info) != 0) return std::nullopt;
    // The name is copied into a std::string while the renderer still exists.
    return RendererLimits{info.name, info.max_texture_width, info.max_texture_height};
}
