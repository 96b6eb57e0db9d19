/*
 * Checks that RunOnThreads calls each job index exactly once, with zero threads or more threads
 * than jobs too, and that an exception from one job reaches the caller without stopping the
 * others.
 */
#include "geometry/BuildThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace Orvex;

namespace {

TEST(RunOnThreads, EveryJobRunsOnceWhateverTheThreadCount)
{
    for (const std::size_t threads : {0u, 1u, 3u, 64u}) {
        for (const std::size_t jobs : {0u, 1u, 5u, 200u}) {
            std::vector<std::atomic<int>> runs(jobs);
            RunOnThreads(jobs, threads, [&](std::size_t j) { ++runs[j]; });
            for (std::size_t j = 0; j < jobs; ++j)
                EXPECT_EQ(runs[j], 1) << "job " << j << " of " << jobs << ", " << threads << " threads";
        }
    }
}

TEST(RunOnThreads, AFailureComesBackAfterTheOtherJobsRan)
{
    std::atomic<int> finished{0};
    const auto run = [&] {
        RunOnThreads(50, 4, [&](std::size_t j) {
            if (j == 7)
                throw std::runtime_error("job 7");
            ++finished;
        });
    };
    EXPECT_THROW(run(), std::runtime_error);
    // 50 jobs less the one that throws; the count is complete once the call has returned.
    EXPECT_EQ(finished, 49);
}

} // namespace
