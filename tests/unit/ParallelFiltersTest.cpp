// Every filter at 1, 2, 3 and many threads against its literal reference, bit
// for bit, on each instruction set: bands of one row, images shorter than the
// number of threads, and kernels whose halo wraps from the top band into the
// bottom one. Then the pool itself: every band once, and fewer threads when
// some cannot be started.
#include "FilterRun.h"
#include "SplitPools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct Size {
    int w;
    int h;
};

// Heights from 1 (fewer rows than threads) up; 10 and 17 rows under the 9 x 9
// motion blur make every band's halo wrap past the image's top or bottom; 531
// columns are five tiles of the quarter turns, so five bands of output rows.
const Size kSizes[] = {{1, 1}, {7, 1}, {5, 2}, {33, 3}, {40, 10}, {17, 17}, {531, 37}, {37, 531}};

using ParallelFilters = FilterOnIsaTest;

TEST_P(ParallelFilters, SameBitsAtEveryThreadCount) {
    SplitPools split;
    uint32_t seed = 300;
    for (const Size& size : kSizes) {
        const TestImage in = randomImage(size.w, size.h, seed++);
        const TestImage expected = filter().literal(in);
        for (int p = 0; p < 4; ++p) {
            const FilterPoolScope scope(split.pools[p]);
            EXPECT_TRUE(applyTo(filter(), in) == expected)
                << size.w << " x " << size.h << " on " << SplitPools::kThreads[p] << " threads";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFilters, ParallelFilters,
                         testing::Combine(testing::ValuesIn(allFilters()), KELVOR_EVERY_ISA), filterOnIsaName);

// Starts `allowed` threads, then fails as std::thread does when the system has no more.
struct FailingStarter {
    int allowed;
    std::shared_ptr<int> started = std::make_shared<int>(0);
    std::thread operator()(std::function<void()> body) const {
        if (*started >= allowed) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++*started;
        return startThread(std::move(body));
    }
};

TEST(WorkerPool, FailingThreadStartsLeaveFewerThreadsAndTheSameResult) {
    const TestImage in = randomImage(61, 23, 77);
    for (int allowed : {0, 1, 5}) {
        WorkerPool pool(16, SmallWork::Split, FailingStarter{allowed});
        EXPECT_EQ(pool.threads(), static_cast<unsigned>(allowed + 1));
        const FilterPoolScope scope(pool);
        for (const FilterCase& filter : allFilters()) {
            EXPECT_TRUE(applyTo(filter, in) == filter.literal(in)) << filter.name << ", " << allowed << " workers";
        }
    }
}

TEST(WorkerPool, RunsEveryBandOnceAndReturnsWhenAllAreDone) {
    for (unsigned threads : SplitPools::kThreads) {
        WorkerPool pool(threads);
        for (int bands : {1, 2, 3, 15, 16, 40}) {
            std::vector<std::atomic<int>> calls(static_cast<size_t>(bands));
            for (int run = 0; run < 3; ++run) pool.run(bands, [&](int i) { ++calls[static_cast<size_t>(i)]; });
            for (int i = 0; i < bands; ++i) {
                EXPECT_EQ(calls[static_cast<size_t>(i)].load(), 3) << "band " << i << " of " << bands << ", "
                                                                  << threads << " threads";
            }
        }
    }
}

TEST(WorkerPool, BandsCoverTheRowsInOrder) {
    WorkerPool pool(3, SmallWork::Split);
    const FilterPoolScope scope(pool);
    EXPECT_EQ(bandsFor(2, 100), 2);
    EXPECT_GE(bandsFor(100, 1), 3) << "at least one band per thread";
    std::vector<int> seen(10, 0);
    runBands(10, 3, [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) ++seen[static_cast<size_t>(y)];
    });
    EXPECT_EQ(seen, std::vector<int>(10, 1));

    WorkerPool unsplit(3);
    const FilterPoolScope small(unsplit);
    EXPECT_EQ(bandsFor(99, 50), 1) << "work under the minimum stays on the calling thread";
    EXPECT_EQ(bandsFor(150, 50), 3);
    WorkerPool alone(1, SmallWork::Split);
    const FilterPoolScope one(alone);
    EXPECT_EQ(bandsFor(100, 1), 1) << "one thread, one band";
}

}  // namespace
