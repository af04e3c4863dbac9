// The CPU count follows the process's affinity mask.
#include "parallel/UsableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

TEST(UsableCpusTest, FollowsTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_GE(usableCpus(), 1u);
    EXPECT_LE(usableCpus(), static_cast<unsigned>(CPU_COUNT(&all)));

    // The lowest CPU already in the mask is chosen because CPU 0 may be excluded: a mask of {2, 3}
    // gives 2.
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = usableCpus();
    // The full mask goes back before the check, so later tests in this process aren't left pinned.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1u);
}
