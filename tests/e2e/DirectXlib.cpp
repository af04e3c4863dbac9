/*
 * Talks to the X server directly for two small jobs: sending a window a close message and looking
 * up the keycode for a key's name. Each call opens its own connection and drops it on return.
 */
#include "DirectXlib.h"

#include <X11/Xlib.h>

#include <memory>

namespace {
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
}  // namespace

bool sendCloseRequest(const std::string& display, WindowId window) {
    const DisplayPtr connection(XOpenDisplay(display.c_str()));
    if (!connection) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    XSendEvent(connection.get(), window, False, NoEventMask, &event);
    // Waits until the server has processed the request, not until the program has reacted.
    XSync(connection.get(), False);
    return true;
}

std::optional<int> keycodeOf(const std::string& display, const std::string& keysymName) {
    const DisplayPtr connection(XOpenDisplay(display.c_str()));
    if (!connection) return std::nullopt;
    const KeySym symbol = XStringToKeysym(keysymName.c_str());
    if (symbol == NoSymbol) return std::nullopt;
    const KeyCode code = XKeysymToKeycode(connection.get(), symbol);
    // XKeysymToKeycode returns 0 when no key of the current keyboard map produces the symbol.
    if (code == 0) return std::nullopt;
    return code;
}
