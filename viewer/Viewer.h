#pragma once

#include "History.h"

#include <SDL.h>

// The application record. It owns the window, renderer and texture; the
// history owns every snapshot surface, and `image` is the surface being shown:
// the newest node's own surface after a filter, or `shownCopy`.
struct Viewer {
    SDL_Window* window = nullptr;
    SDL_Surface* image = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    History history;
    bool fullscreen = false;
    // The OpenGL library was loaded ahead of the renderer, and is unloaded
    // at teardown.
    bool glLoaded = false;
    // The current image when no node holds it (the copy an undo or redo
    // shows, or an image the history had no room to record), else null. The
    // Viewer frees it when a later image replaces it.
    SDL_Surface* shownCopy = nullptr;

    Viewer() = default;
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Start-up: SDL, the image, the window and its renderer. 0 or -1.
    int init(const char* path);
    // Teardown in a fixed order; safe after a failed init.
    void shutdown();

    // Makes a converted copy of `source` the current image and shows it. The
    // caller keeps `source`. On failure nothing changes but the message box.
    int setImage(SDL_Surface* source);
    void render();

    // One key press; true asks the event loop to end.
    bool handleKey(const SDL_KeyboardEvent& event);

    // Show the node before or after the history's cursor, and move the cursor
    // onto it once it is shown.
    void undo();
    void redo();
    // Hands the current image, just made by setImage, to the history.
    void record();
    // After an allocation failed: drops the oldest undo steps, never the one
    // holding `keep`, until a command's working copies for an image of its
    // size fit. False when there was nothing to drop.
    bool makeRoom(const SDL_Surface* keep);
};
