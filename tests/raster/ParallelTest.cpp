#include "raster/Parallel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <new>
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

} // namespace
} // namespace tg::raster
