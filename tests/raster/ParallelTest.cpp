#include "raster/Parallel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <new>
#include <thread>
#include <vector>

namespace tg::raster {
namespace {

// A chunk that runs out of memory on a worker thread must not end the process: the caller gets the
// exception, after every chunk has ended (so nothing still writes into what the caller frees).
TEST(ParallelFor, WhatAChunkThrowsReachesTheCallerAfterAllChunksEnd)
{
    for (const int failing : {0, 999}) { // on the calling thread, and on another
        std::vector<std::atomic<int>> done(1000);
        EXPECT_THROW(parallelFor(
                         0, 1000,
                         [&](int first, int last) {
                             for (int i = first; i < last; ++i) {
                                 if (i == failing)
                                     throw std::bad_alloc();
                                 ++done[size_t(i)];
                             }
                         },
                         1),
                     std::bad_alloc)
            << "failing index " << failing;
        int chunksEnded = 0;
        for (int i = 0; i < 1000; ++i)
            chunksEnded += done[size_t(i)] == 1;
        // Every index of the chunks that did not throw was done.
        EXPECT_GE(chunksEnded, workerCount() > 1 ? 1000 - (1000 + workerCount() - 1) / workerCount() : 0);
    }
}

// The threads are kept from one call to the next. Every index is done once however the calls come:
// many small calls one after another, calls from several threads at once, and a chunk that calls
// parallelFor itself while every kept thread may be busy.
TEST(ParallelFor, EveryIndexIsDoneOnceWhateverTheCallsAround)
{
    const auto countOnce = [](int n, int minimum, auto &&inner) {
        std::vector<std::atomic<int>> done(static_cast<size_t>(n));
        parallelFor(
            0, n,
            [&](int first, int last) {
                for (int i = first; i < last; ++i) {
                    ++done[size_t(i)];
                    inner(i);
                }
            },
            minimum);
        int once = 0;
        for (const std::atomic<int> &d : done)
            once += d == 1;
        return once;
    };
    const auto nothing = [](int) {};
    for (int round = 0; round < 500; ++round)
        ASSERT_EQ(countOnce(64, 1, nothing), 64) << "round " << round;

    std::atomic<int> innerOnce{0};
    EXPECT_EQ(countOnce(8, 1, [&](int) { innerOnce += countOnce(300, 1, nothing); }), 8);
    EXPECT_EQ(innerOnce, 8 * 300);

    std::vector<std::thread> callers;
    std::atomic<int> allOnce{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                allOnce += countOnce(1000, 10, nothing);
        });
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(allOnce, 4 * 50 * 1000);
}

// What only the calling thread does in a chunk (a run gives the window its chances there, and a test
// aborts at the n-th one) must happen as often in every run: the first chunk is always the caller's.
TEST(ParallelFor, TheFirstChunkIsAlwaysTheCallers)
{
    if (workerCount() < 2)
        GTEST_SKIP() << "one thread only";
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 300; ++round) {
        std::atomic<bool> firstOnCaller{false};
        parallelFor(
            0, workerCount(),
            [&](int first, int) {
                if (first == 0)
                    firstOnCaller = std::this_thread::get_id() == caller;
            },
            1);
        ASSERT_TRUE(firstOnCaller) << "round " << round;
    }
}

} // namespace
} // namespace tg::raster
