#pragma once

#include "XWindows.h"

#include <optional>
#include <string>

// The two things the command-line tools cannot do, done through Xlib.

// Asks a window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW client message, which SDL turns into SDL_QUIT. (xdotool
// only destroys or kills windows, and wmctrl needs a window manager.)
// False when the display could not be opened.
bool sendCloseRequest(const std::string& display, WindowId window);

// The key code of a key symbol ("Control_R") in the server's keyboard map.
// xdotool presses a modifier symbol together with the first key of its
// modifier (Left Ctrl for Control_R), but a key code it presses alone.
std::optional<int> keycodeOf(const std::string& display, const std::string& keysymName);
