#include "ErrorBox.h"

#include <SDL.h>

#include <cstdio>
#include <string>

void showError(const char* title, const char* text) {
    if (SDL_ShowSimpleMessageBox(0, title, text, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", title, text);
    }
}

void showSdlError(const char* title) {
    // Copied first: a failing message box overwrites SDL's error text.
    const std::string text = SDL_GetError();
    showError(title, text.c_str());
}
