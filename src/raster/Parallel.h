#pragma once

#include <functional>

namespace tg::raster {

/// How many threads the per-row passes use (at least 1).
int workerCount();

/**
 * Runs body(first, last) over [begin, end) split into contiguous chunks, one
 * per worker, and waits for all of them. Small ranges run inline, and the
 * first chunk always runs on the calling thread. The body
 * must make each index's result independent of how the range is split, so
 * results never depend on the number of threads. An exception thrown by a
 * chunk is thrown again here once all chunks have ended.
 */
void parallelFor(int begin, int end, const std::function<void(int first, int last)> &body,
                 int minimumPerChunk = 64);

} // namespace tg::raster
