// Termination on Windows: a console's Ctrl+C ends the program at once, as the
// C runtime's default does; SDL would turn it into a quit event that a blocked
// loop never reads. Files are decoded in this process, and SDL's message boxes
// are the system's own, so nothing else is left running; there is no X server.
#include "Termination.h"

#include <SDL.h>

void installTerminationHandlers() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

void endOnLostDisplay() {}
