#include "CommandBench.h"

#include "FilterList.h"
#include "SdlHandles.h"
#include "Viewer.h"

#include <cstdio>
#include <vector>

namespace {
// A viewer with a real window and renderer but no display: SDL's dummy driver.
bool openViewer(Viewer& viewer, const SDL_Surface* image) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    viewer.window = SDL_CreateWindow("bench", 0, 0, 200, 200, 0);
    viewer.renderer = viewer.window ? SDL_CreateRenderer(viewer.window, -1, 0) : nullptr;
    if (!viewer.renderer) return false;
    if (viewer.setImage(const_cast<SDL_Surface*>(image)) != 0) return false;
    viewer.record();
    // A long session's steady state: the history is at its budget, so every
    // push drops the oldest step after the loaded image, and its memory is
    // reused by the next one.
    viewer.history.budget = 3 * static_cast<size_t>(image->pitch) * static_cast<size_t>(image->h);
    return true;
}
}  // namespace

void benchCommands(const SDL_Surface* image, MemcpyReference& reference) {
    Viewer viewer;
    if (!openViewer(viewer, image)) {
        std::printf("command bench skipped: %s\n", SDL_GetError());
        viewer.shutdown();
        return;
    }
    for (const FilterCase& row : allFilters()) {
        std::vector<double> totals, outsides, copies;
        for (int run = 0; run < kBenchRuns; ++run) {
            copies.push_back(reference.timeOneCopy());
            const double start = nowSeconds();
            SurfacePtr result(row.apply(viewer.image));
            const double applied = nowSeconds();
            if (result && viewer.setImage(result.get()) == 0) viewer.record();
            result.reset();
            const double end = nowSeconds();
            totals.push_back(end - start);
            outsides.push_back(end - applied);
        }
        const double outside = median(outsides);
        std::printf("command %-30s %8.1f ms  outside-apply %7.1f ms  memcpy-multiple %.1f\n", row.name,
                    median(totals) * 1e3, outside * 1e3, outside / median(copies));
        std::fflush(stdout);
    }
    viewer.shutdown();
}
