#pragma once

#include "BusyCursor.h"
#include "ErrorBox.h"
#include "MemoryBudget.h"
#include "SdlHandles.h"
#include "Viewer.h"

#include <SDL.h>

#include <string>

// The command of a filter key: a filter of class F, made on the stack for this
// one command, turns the current image into its result, which becomes the
// current image and the newest step of the history. A filter that fails, or a
// result that cannot be shown, changes nothing but the box it shows. Without a
// current image it does nothing. Returns false: no filter ends the program.
template <class F, class... Args>
bool applyFilter(Viewer& viewer, Args... args) {
    if (!viewer.image) return false;
    F filter(args...);
    SurfacePtr result;
    // A failed allocation is tried once more after the history made room.
    for (int attempt = 0; attempt < 2 && !result; ++attempt) {
        if (attempt == 1 && !(isOutOfMemoryText(SDL_GetError()) && viewer.makeRoom(viewer.image))) break;
        // The wait cursor is back before any box, as for a save.
        BusyCursor busy;
        // A filter that fails without a text of its own must not show an
        // older, unrelated one.
        SDL_ClearError();
        result.reset(filter.apply(viewer.image));
    }
    if (!result) {
        const std::string why = SDL_GetError();
        showError("Filter error", why.empty() ? "The filter could not make its result." : why.c_str());
        return false;
    }
    // A result that cannot be shown is not recorded: the history keeps only
    // images that were current.
    if (viewer.setImage(result.get()) == 0) viewer.record();
    return false;
}
