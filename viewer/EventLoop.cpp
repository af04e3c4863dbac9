/*
 * Polls SDL for events after each short sleep and hands key presses and window changes to the
 * Viewer.
 */
#include "EventLoop.h"

#include "Constants.h"
#include "Viewer.h"

#include <SDL.h>

int runEventLoop(Viewer& viewer) {
    bool quit = false;
    while (!quit) {
        SDL_Delay(kLoopSleepMs);
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_QUIT:
                quit = true;
                break;
            case SDL_WINDOWEVENT:
                viewer.render();
                break;
            case SDL_KEYDOWN:
                // Only ever sets quit: a later key in the same drain must not clear it.
                if (viewer.handleKey(event.key)) quit = true;
                break;
            default:
                break;
            }
        }
    }
    return 0;
}
