#pragma once

#include "raster/Picture.h"

namespace tg::raster {

/**
 * Resamples to width x height in fast quality, each axis on its own: when an
 * axis shrinks, a target pixel is the area-weighted mean of the source
 * pixels it covers; when it grows, linear interpolation between the two
 * nearest source pixels. An empty source or size gives an empty picture.
 */
Picture resample(const Picture &source, int width, int height);

/// Nearest-neighbour resampling (plain stretch).
Picture resampleNearest(const Picture &source, int width, int height);

} // namespace tg::raster
