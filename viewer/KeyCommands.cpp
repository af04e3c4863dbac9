// What each key does: one table row per key, with its command without and with Ctrl.
#include "BusyCursor.h"
#include "Constants.h"
#include "ErrorBox.h"
#include "MemoryBudget.h"
#include "saving/SaveImage.h"
#include "SdlHandles.h"
#include "Viewer.h"

#include "ConvolutionBlurFilter.h"
#include "ConvolutionEdgeFilter.h"
#include "ConvolutionEmbossFilter.h"
#include "ConvolutionMeanFilter.h"
#include "ConvolutionMotionBlurFilter.h"
#include "ConvolutionSharpenFilter.h"
#include "FlipHorizontalFilter.h"
#include "FlipVerticalFilter.h"
#include "GrayscaleFilter.h"
#include "NegativeFilter.h"
#include "RotateLeftFilter.h"
#include "RotateRightFilter.h"

#include <string>

namespace {
// A command returns true to end the program.
using Command = bool (*)(Viewer&);

struct KeyBinding {
    SDL_Keycode key;
    Command plain;
    Command withCtrl;
};

// The row of `key` in the key table, or null for a key that does nothing.
const KeyBinding* bindingFor(SDL_Keycode key);
SurfacePtr run(Filter& filter, const SDL_Surface* image);
}  // namespace

bool Viewer::handleKey(const SDL_KeyboardEvent& event) {
    // In fullscreen every key, Escape and a bare Ctrl included, only leaves it.
    if (fullscreen) {
        SDL_SetWindowFullscreen(window, 0);
        fullscreen = false;
        return false;
    }
    const KeyBinding* binding = bindingFor(event.keysym.sym);
    if (!binding) return false;
    const bool ctrl = (event.keysym.mod & (KMOD_LCTRL | KMOD_RCTRL)) != 0;
    return (ctrl ? binding->withCtrl : binding->plain)(*this);
}

void Viewer::applyFilter(Filter& filter) {
    if (!image) return;
    SurfacePtr result = run(filter, image);
    // A failed allocation is tried once more after the history made room.
    if (!result && isOutOfMemoryText(SDL_GetError()) && makeRoom(image)) result = run(filter, image);
    if (!result) {
        const std::string why = SDL_GetError();
        showError("Filter error", why.empty() ? "The filter could not make its result." : why.c_str());
        return;
    }
    // A result that cannot be shown is not recorded: the history keeps only
    // images that were current.
    if (setImage(result.get()) == 0) record();
}

namespace {
// The filter command of a key: a filter of class F, made on the stack for
// this one command.
template <class F>
bool filter(Viewer& viewer) {
    F f;
    viewer.applyFilter(f);
    return false;
}

bool quit(Viewer&) { return true; }
bool nothing(Viewer&) { return false; }

bool enterFullscreen(Viewer& viewer) {
    SDL_SetWindowFullscreen(viewer.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    viewer.fullscreen = true;
    return false;
}

template <ImageFileFormat format>
bool save(Viewer& viewer) {
    if (!viewer.image) return false;
    const char* path = format == ImageFileFormat::Png ? kPngOutputFile : kBmpOutputFile;
    // A large PNG takes seconds; the wait cursor is back before any box.
    const auto attempt = [&] {
        BusyCursor busy;
        return saveImageFile(viewer.image, path, format) == 0;
    };
    bool saved = attempt();
    // An encoder's copy of a large image may not fit: the history makes room once.
    if (!saved && isOutOfMemoryText(SDL_GetError()) && viewer.makeRoom(viewer.image)) saved = attempt();
    if (!saved) showSdlError("Save error");
    return false;
}

bool undo(Viewer& viewer) {
    viewer.undo();
    return false;
}

bool redo(Viewer& viewer) {
    viewer.redo();
    return false;
}

constexpr KeyBinding kKeyBindings[] = {
    {SDLK_ESCAPE, quit, quit},
    {SDLK_b, filter<ConvolutionBlurFilter>, filter<ConvolutionMotionBlurFilter>},
    {SDLK_e, filter<ConvolutionEdgeFilter>, filter<ConvolutionEmbossFilter>},
    {SDLK_f, enterFullscreen, enterFullscreen},
    {SDLK_g, filter<GrayscaleFilter>, filter<GrayscaleFilter>},
    {SDLK_h, filter<FlipHorizontalFilter>, filter<FlipHorizontalFilter>},
    {SDLK_l, filter<RotateLeftFilter>, filter<RotateLeftFilter>},
    {SDLK_m, filter<ConvolutionMeanFilter>, filter<ConvolutionMeanFilter>},
    {SDLK_n, filter<NegativeFilter>, filter<NegativeFilter>},
    {SDLK_p, filter<ConvolutionSharpenFilter>, filter<ConvolutionSharpenFilter>},
    {SDLK_r, filter<RotateRightFilter>, filter<RotateRightFilter>},
    {SDLK_s, save<ImageFileFormat::Png>, save<ImageFileFormat::Bmp>},
    {SDLK_v, filter<FlipVerticalFilter>, filter<FlipVerticalFilter>},
    {SDLK_y, nothing, redo},
    {SDLK_z, nothing, undo},
};

const KeyBinding* bindingFor(SDL_Keycode key) {
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.key == key) return &binding;
    }
    return nullptr;
}

// The filter's result, or null with the reason in SDL's error. The wait
// cursor is back before any box, as for a save.
SurfacePtr run(Filter& filter, const SDL_Surface* image) {
    BusyCursor busy;
    // A filter that fails without a text of its own must not show an older,
    // unrelated one.
    SDL_ClearError();
    return SurfacePtr(filter.apply(image));
}
}  // namespace
