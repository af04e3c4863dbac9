// What each key does: one table row per key, with its command without and with Ctrl.
#include "BusyCursor.h"
#include "Constants.h"
#include "ErrorBox.h"
#include "FilterCommand.h"
#include "saving/SaveImage.h"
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

namespace {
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
    {SDLK_b, applyFilter<ConvolutionBlurFilter>, applyFilter<ConvolutionMotionBlurFilter>},
    {SDLK_e, applyFilter<ConvolutionEdgeFilter>, applyFilter<ConvolutionEmbossFilter>},
    {SDLK_f, enterFullscreen, enterFullscreen},
    {SDLK_g, applyFilter<GrayscaleFilter>, applyFilter<GrayscaleFilter>},
    {SDLK_h, applyFilter<FlipHorizontalFilter>, applyFilter<FlipHorizontalFilter>},
    {SDLK_l, applyFilter<RotateLeftFilter>, applyFilter<RotateLeftFilter>},
    {SDLK_m, applyFilter<ConvolutionMeanFilter>, applyFilter<ConvolutionMeanFilter>},
    {SDLK_n, applyFilter<NegativeFilter>, applyFilter<NegativeFilter>},
    {SDLK_p, applyFilter<ConvolutionSharpenFilter>, applyFilter<ConvolutionSharpenFilter>},
    {SDLK_r, applyFilter<RotateRightFilter>, applyFilter<RotateRightFilter>},
    {SDLK_s, save<ImageFileFormat::Png>, save<ImageFileFormat::Bmp>},
    {SDLK_v, applyFilter<FlipVerticalFilter>, applyFilter<FlipVerticalFilter>},
    {SDLK_y, nothing, redo},
    {SDLK_z, nothing, undo},
};

const KeyBinding* bindingFor(SDL_Keycode key) {
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.key == key) return &binding;
    }
    return nullptr;
}
}  // namespace
