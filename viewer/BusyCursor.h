#pragma once

#include "SdlHandles.h"

// Shows the system's wait cursor for as long as it lives: a filter or a save
// on a large image holds the event loop, and the user should see that the tool
// is busy.
class BusyCursor {
public:
    BusyCursor() {
        if (wait_) SDL_SetCursor(wait_.get());
    }
    ~BusyCursor() {
        if (wait_) SDL_SetCursor(SDL_GetDefaultCursor());
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    CursorPtr wait_{SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT)};
};
