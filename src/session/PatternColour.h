#pragma once

#include "raster/Picture.h"

namespace tg::session {

struct Session;

/// The next colour of a pattern scheme 1..4; advances the session's ColourCounter by one.
raster::Rgb PatternColour(Session &session, float scheme);

} // namespace tg::session
