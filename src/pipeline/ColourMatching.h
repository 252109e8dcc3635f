#pragma once

#include "raster/Picture.h"
#include "session/SessionFwd.h"

#include <QPointF>
#include <vector>

namespace tg::pipeline {

using session::Session;

/// The discs of the spheres' last run, for the output as shapes: entry k is the disc of cell label k
/// (its centre and the radius of a circle of its area), kept while the session records cells.
struct SphereDiscs
{
    struct Disc
    {
        QPointF centre;
        double radius = 0;
    };
    std::vector<Disc> discs;
};
SphereDiscs &sphereDiscs(Session &session);
const SphereDiscs &sphereDiscs(const Session &session);

/// Gives every cell of the cell list the mean source colour under it, closes the grid lines,
/// applies the ticked effects and trims one pixel on the right and at the bottom.
void MatchColors(Session &session, raster::Picture &picture);

/// In place, distance d, d + 1 passes: each pixel becomes the mean of its four diagonal neighbours.
void diagonalBlur(raster::Picture &picture, int d);

} // namespace tg::pipeline
