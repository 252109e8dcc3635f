#include "session/GlassPatch.h"

#include "raster/Numbers.h"
#include "raster/Resample.h"
#include "session/Session.h"

#include <algorithm>

namespace tg::session {

using raster::Picture;
using raster::Rgb;

void Filter(Session &session, Picture &tile, Rgb cellColour, const Picture &glass, int R)
{
    const int side = 2 * R;
    if (side <= 0 || glass.isEmpty())
        return;
    Picture G = raster::resampleNearest(glass, side, side);
    const float w = float(session.controls.intValue(QStringLiteral("GlassBar"))) / 100.0f;
    const int height = std::min(side, tile.height());
    const int width = std::min(side, tile.width());
    for (int y = 0; y < height; ++y) {
        const uint8_t *t = tile.row(y);
        uint8_t *g = G.row(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t *tp = t + size_t(x) * 3;
            uint8_t *gp = g + size_t(x) * 3;
            const bool inside = tp[0] == cellColour.b && tp[1] == cellColour.g && tp[2] == cellColour.r;
            // The weight is kept in single precision, the mix is worked out at full precision: in float,
            // 200 x 0.33 + 0.67 x 150 lands on 166.5 and rounds down instead of up to 167.
            const double wt = inside ? double(w) : 1.0;
            for (int ch = 0; ch < 3; ++ch)
                gp[ch] =
                    uint8_t(std::clamp(roundEven(double(tp[ch]) * wt + (1.0 - wt) * double(gp[ch])), 0, 255));
        }
    }
    if (tile.width() == side && tile.height() == side) {
        tile = G;
        return;
    }
    // A tile cut at the picture's edge: only its own pixels change.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tile.setPixel(x, y, G.pixel(x, y));
}

void applyGlassPatch(Session &session, Picture &picture, int x, int y, int g, Rgb cellColour)
{
    if (g <= 0 || session.GlassBitmap.isEmpty())
        return;
    Picture patch = picture.copy(x - g, y - g, x + g, y + g);
    Filter(session, patch, cellColour, session.GlassBitmap, g);
    // Only the part of the patch that lies on the picture goes back.
    const int left = std::max(0, g - x), top = std::max(0, g - y);
    const int right = std::min(patch.width(), picture.width() - (x - g));
    const int bottom = std::min(patch.height(), picture.height() - (y - g));
    for (int py = top; py < bottom; ++py)
        std::copy_n(patch.row(py) + size_t(left) * 3, size_t(std::max(0, right - left)) * 3,
                    picture.row(y - g + py) + size_t(x - g + left) * 3);
}

} // namespace tg::session
