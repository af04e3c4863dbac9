// kelvor-show-message-box TITLE TEXT: shows SDL's simple message box as the
// program does, so that an end-to-end test can set the program's box beside
// one that says the expected text, pixel for pixel.
#include <SDL.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return SDL_ShowSimpleMessageBox(0, argv[1], argv[2], nullptr) == 0 ? 0 : 1;
}
