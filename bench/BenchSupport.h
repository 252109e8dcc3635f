#pragma once

// What every benchmark file reports besides the times.

#include <algorithm>
#include <sys/resource.h>
#include <vector>

namespace tg::bench {

/// The peak memory of the process so far, in megabytes.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

/// The worst of the repetitions, reported beside the median.
inline double worst(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace tg::bench
