#pragma once

#include "raster/Picture.h"

namespace tg::raster {

/// A colour in CIE L*a*b* (D65 white, sRGB primaries).
struct Lab
{
    double L = 0, a = 0, b = 0;
};

Lab toLab(Rgb colour);
/// The CIEDE2000 colour difference (kL = kC = kH = 1).
double ciede2000(const Lab &x, const Lab &y);

} // namespace tg::raster
