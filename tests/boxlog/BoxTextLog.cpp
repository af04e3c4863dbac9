// Preloaded into the program by the end-to-end tests: appends the title and
// the text of every simple message box to the file $KELVOR_BOX_LOG, one line
// each, then shows the real box. An X message box draws its text and keeps
// it nowhere a test could read it back.
#include <SDL.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message, SDL_Window* window) {
    if (const char* log = std::getenv("KELVOR_BOX_LOG")) {
        if (FILE* out = std::fopen(log, "a")) {
            std::fprintf(out, "%s\n%s\n", title, message);
            std::fclose(out);
        }
    }
    using Show = int (*)(Uint32, const char*, const char*, SDL_Window*);
    static const Show real = reinterpret_cast<Show>(dlsym(RTLD_NEXT, "SDL_ShowSimpleMessageBox"));
    return real ? real(flags, title, message, window) : -1;
}
