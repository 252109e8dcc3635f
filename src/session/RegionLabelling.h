#pragma once

#include "raster/Picture.h"

namespace tg::session {

struct Session;

/// Rebuilds the cell list from the white regions of the result picture (a black line drawing): every
/// region gets the next pattern colour, and the target the same colours when pattern colours are ticked.
void Colorize(Session &session, raster::Picture &target);

} // namespace tg::session
