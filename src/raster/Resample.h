#pragma once

#include "raster/Picture.h"

#include <cstdint>
#include <memory>

namespace tg::raster {

/**
 * Resamples to width x height in fast quality, each axis on its own: when an
 * axis shrinks, a target pixel is the area-weighted mean of the source
 * pixels it covers; when it grows, linear interpolation between the two
 * nearest source pixels. An empty source or size gives an empty picture.
 */
Picture resample(const Picture &source, int width, int height);

/// resample() of the source framed by a white rim of rim pixels on every side, without making the
/// framed picture.
Picture resampleFramed(const Picture &source, int rim, int width, int height);

/**
 * The same resampling a pixel or a band of rows at a time, for code that needs only parts of the
 * result, or needs it row by row without holding it whole: every pixel is the one resample()
 * gives. It reads the source as it goes, so the source must outlive it unchanged. An empty source
 * or size makes an empty resampler (width and height 0) that must not be asked for pixels.
 */
class Resampler
{
public:
    /// Rows worked out together by rows(); resample() splits its work among threads in these bands.
    static constexpr int kBandRows = 32;

    /// rim: the source is read as if framed by that many white pixels on every side.
    Resampler(const Picture &source, int width, int height, int rim = 0);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    int width() const;
    int height() const;
    /// The result's pixel (x, y) as blue, green, red into bgr[0..2].
    void pixel(int x, int y, uint8_t *bgr) const;
    /// Adds the pixels (first, y), (first + step, y), ... up to last to sum (blue, green, red), as
    /// pixel() gives them; returns how many it added.
    int addPixels(int y, int first, int last, int step, uint32_t *sum) const;
    /// The result's rows [first, last) into out, 3 * width bytes a row, one after another.
    void rows(int first, int last, uint8_t *out) const;

private:
    struct Plan;
    std::unique_ptr<Plan> m_plan;
};

/// Nearest-neighbour resampling (plain stretch).
Picture resampleNearest(const Picture &source, int width, int height);

} // namespace tg::raster
