#include "raster/Parallel.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tg::raster {

int workerCount()
{
    static const int count = [] {
        bool ok = false;
        const int forced = qEnvironmentVariableIntValue("TREVOGLYN_THREADS", &ok);
        if (ok && forced > 0)
            return forced;
        return std::max(1, int(std::thread::hardware_concurrency()));
    }();
    return count;
}

void parallelFor(int begin, int end, const std::function<void(int, int)> &body, int minimumPerChunk)
{
    const int total = end - begin;
    if (total <= 0)
        return;
    const int chunks = std::clamp(total / std::max(1, minimumPerChunk), 1, workerCount());
    if (chunks == 1) {
        body(begin, end);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(size_t(chunks - 1));
    // What a chunk throws (running out of memory, say) reaches the caller once every chunk has ended.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(chunks));
    const auto run = [&](int chunk, int first, int last) {
        try {
            body(first, last);
        } catch (...) {
            failures[size_t(chunk)] = std::current_exception();
        }
    };
    const int step = (total + chunks - 1) / chunks;
    for (int c = 1; c < chunks; ++c) {
        const int first = begin + c * step;
        const int last = std::min(end, first + step);
        if (first < last)
            threads.emplace_back(run, c, first, last);
    }
    run(0, begin, std::min(end, begin + step));
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace tg::raster
