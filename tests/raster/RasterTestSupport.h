#pragma once

#include "raster/Picture.h"

#include <cstdint>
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

/// A picture of noise (a linear congruential sequence), so that no two neighbours are alike.
inline Picture noisePicture(int w, int h, uint32_t seed = 99)
{
    Picture p(w, h);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            p.setPixel(x, y, Rgb{uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8)});
        }
    return p;
}

inline std::string where(int x, int y)
{
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

} // namespace tg::raster::support
