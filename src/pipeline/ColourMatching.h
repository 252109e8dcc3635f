#pragma once

#include "raster/Picture.h"
#include "session/SessionFwd.h"

namespace tg::pipeline {

using session::Session;

/// Gives every cell of the cell list the mean source colour under it, closes the grid lines,
/// applies the ticked effects and trims one pixel on the right and at the bottom.
void MatchColors(Session &session, raster::Picture &picture);

/// In place, distance d, d + 1 passes: each pixel becomes the mean of its four diagonal neighbours.
void diagonalBlur(raster::Picture &picture, int d);

} // namespace tg::pipeline
