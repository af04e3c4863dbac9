#pragma once

#include "parallel/WorkerPool.h"

#include <array>

// Pools of 1, 2, 3 and many threads that split every image, down to bands of
// one row, for tests that run the filters at each (FilterPoolScope). "Many"
// is more threads than this machine has cores and than short images have rows.
struct SplitPools {
    static constexpr std::array<unsigned, 4> kThreads = {1, 2, 3, 16};
    WorkerPool pools[4] = {WorkerPool(kThreads[0], SmallWork::Split), WorkerPool(kThreads[1], SmallWork::Split),
                           WorkerPool(kThreads[2], SmallWork::Split), WorkerPool(kThreads[3], SmallWork::Split)};
};
