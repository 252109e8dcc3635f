#pragma once

#include "raster/Picture.h"

#include <cstdlib>

namespace tg::test {

/// The mean absolute difference of two pictures of one size, over every channel of every pixel.
inline double meanDifference(const raster::Picture &a, const raster::Picture &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (size_t i = 0; i < a.rowBytes(); ++i)
            sum += std::abs(int(a.row(y)[i]) - int(b.row(y)[i]));
    return sum / (double(a.rowBytes()) * a.height());
}

} // namespace tg::test
