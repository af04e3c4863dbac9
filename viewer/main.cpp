/*
 * Runs the viewer on the first argument's file: the event loop starts only after init returns 0,
 * but shutdown follows either way.
 */
#include "AllocatorTuning.h"
#include "EventLoop.h"
#include "Termination.h"
#include "Viewer.h"

#include <SDL.h>

#include <iostream>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::cout << "Usage: kelvor filename" << std::endl;
        return 1;
    }
    installTerminationHandlers();
    tuneAllocatorForLargeImages();
    Viewer viewer;
    int status = viewer.init(argv[1]);
    if (status == 0) status = runEventLoop(viewer);
    viewer.shutdown();
    return status;
}
