// The Viewer's life: start-up and teardown.
#include "Viewer.h"

#include "Constants.h"
#include "ErrorBox.h"
#include "MemoryBudget.h"
#include "SystemMemory.h"
#include "decoding/ImageDecoding.h"
#include "parallel/UsableCpus.h"
#include "ResourceProbes.h"
#include "SdlHandles.h"
#include "Termination.h"
#include "WindowSize.h"

#include <SDL_image.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {
void stopLoading(std::optional<StartedDecode>& decoding);
bool showsNothing();
bool wantsOpenGl();
MemoryUse ownSize(const SDL_Surface* loaded);
}  // namespace

int Viewer::init(const char* path) {
    // Before the decoding child starts: where the image library loads its
    // format libraries when asked, the child, whose sandbox opens nothing,
    // finds them loaded. A partial result is no error: the decoder says what
    // it cannot read.
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF);
    // The child decodes while SDL's video subsystem starts.
    std::optional<StartedDecode> decoding(startDecode(path, kImageDecodeLimits));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        stopLoading(decoding);
        showSdlError("Video init error");
        return -1;
    }
    endOnLostDisplay();
    if (showsNothing()) {
        // Counted once the child's descriptors are free again.
        stopLoading(decoding);
        // The likely reason a display that is there could not be opened.
        const std::string problem = descriptorProblem(kDisplayDescriptors);
        showError("Video init error",
                  problem.empty() ? "No display available" : ("Couldn't open the display: " + problem).c_str());
        return -1;
    }
    // The OpenGL library loads while the child still decodes, rather than
    // with the renderer after it.
    glLoaded = wantsOpenGl() && SDL_GL_LoadLibrary(nullptr) == 0;
    const SurfacePtr loaded = finishDecode(std::move(*decoding));
    // An image of no pixels cannot be shown either: refused the same way,
    // before any window opens.
    const bool empty = loaded && (loaded->w == 0 || loaded->h == 0);
    if (!loaded || empty) {
        // Without an image there is no window to take the icon. The text is
        // copied before the image library goes.
        const std::string why = empty ? std::string(path) + " has no pixels (" + std::to_string(loaded->w) + " x " +
                                            std::to_string(loaded->h) + ")"
                                      : SDL_GetError();
        IMG_Quit();
        showError("Image init error", why.c_str());
        return -1;
    }
    const SurfacePtr icon = decodeImageFile(kIconFile, kIconDecodeLimits);
    IMG_Quit();

    SDL_Rect size{};
    computeWindowSize(loaded.get(), size);
    window = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.w, size.h, 0);
    if (!window) {
        showSdlError("Window init error");
        return -1;
    }
    if (icon && icon->w <= kMaxIconSide && icon->h <= kMaxIconSide) {
        SDL_SetWindowIcon(window, icon.get());
    }
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        showSdlError("Renderer init error");
        return -1;
    }
    const std::string threads = threadProblem();
    if (!threads.empty()) {
        showError("Renderer init error", ("Couldn't start a thread: " + threads).c_str());
        return -1;
    }
    history.budget = historyBudget(readMemoryLimits(), ownSize(loaded.get()), imageBytes(loaded->w, loaded->h));
    if (setImage(loaded.get()) != 0) return -1;
    record();
    return 0;
}

void Viewer::shutdown() {
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    if (glLoaded) SDL_GL_UnloadLibrary();
    glLoaded = false;
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    history.release();
    SDL_FreeSurface(shownCopy);
    shownCopy = nullptr;
    image = nullptr;
}

namespace {
// Nothing can be shown: the decoding child is killed and reaped before the
// user is told why, and the image library goes.
void stopLoading(std::optional<StartedDecode>& decoding) {
    decoding.reset();
    IMG_Quit();
}

// Whether the renderer is to be chosen among the OpenGL ones: unless the
// user named another, SDL tries them first.
bool wantsOpenGl() {
    const char* chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return !chosen || !*chosen || SDL_strncasecmp(chosen, "opengl", 6) == 0;
}

// Without a reachable display SDL falls back to drivers that show nothing;
// those count only when the user asked for them.
bool showsNothing() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return false;
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// The program's size with its renderer loaded, less the image just decoded,
// which counts among a command's working copies, and with the threads the
// filters and the saves start later.
MemoryUse ownSize(const SDL_Surface* loaded) {
    const uint64_t held = static_cast<uint64_t>(loaded->pitch) * static_cast<uint64_t>(loaded->h);
    const auto less = [held](uint64_t size) { return size > held ? size - held : 0; };
    const MemoryUse use = readMemoryUse();
    const uint64_t threads = laterThreadsAddressSpace(usableCpus(), threadStackBytes());
    return {less(use.resident), less(use.addressSpace) + threads, less(use.data) + threads};
}
}  // namespace
