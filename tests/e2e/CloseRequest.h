#pragma once

#include "XWindows.h"

#include <string>

// Asks a window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message, which SDL turns into SDL_QUIT. (xdotool
// only destroys or kills windows, and wmctrl needs a window manager.)
// False when the display could not be opened.
bool sendCloseRequest(const std::string& display, WindowId window);
