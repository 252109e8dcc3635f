#pragma once

#include "raster/Picture.h"

namespace tg::session {

struct Session;

/// Glass overlay of one disc tile of 2R x 2R pixels in the given cell colour.
void Filter(Session &session, raster::Picture &tile, raster::Rgb cellColour, const raster::Picture &glass,
            int R);

/// The glass overlay on the 2g x 2g square around (x, y) of the picture, for a cell of the given colour.
void applyGlassPatch(Session &session, raster::Picture &picture, int x, int y, int g, raster::Rgb cellColour);

} // namespace tg::session
