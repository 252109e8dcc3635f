#include "raster/Parallel.h"

#include <QtGlobal>
#include <algorithm>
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
    const int step = (total + chunks - 1) / chunks;
    for (int c = 1; c < chunks; ++c) {
        const int first = begin + c * step;
        const int last = std::min(end, first + step);
        if (first < last)
            threads.emplace_back(body, first, last);
    }
    body(begin, std::min(end, begin + step));
    for (std::thread &t : threads)
        t.join();
}

} // namespace tg::raster
