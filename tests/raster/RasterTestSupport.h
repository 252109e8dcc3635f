#pragma once

#include "raster/Picture.h"

#include <string>

// Small helpers shared by the raster tests.
namespace tg::raster::support {

inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 160, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kYellow{250, 230, 10};

/// Number of pixels of colour c.
inline int count(const Picture &p, Rgb c)
{
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            n += p.pixel(x, y) == c;
    return n;
}

inline std::string where(int x, int y)
{
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

} // namespace tg::raster::support
