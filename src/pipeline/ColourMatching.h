#pragma once

#include "raster/Picture.h"
#include "raster/Resample.h"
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

/// One pass of diagonalBlur on one row p of width W, from the rows up and down (either may be p itself).
void diagonalBlurRow(uint8_t *p, const uint8_t *up, const uint8_t *down, int W, int d);

/**
 * diagonalBlur of a resampled picture, row by row, without the picture: each pass reads the row
 * d above as this pass left it and the row d below as the pass before left it, so the passes run
 * as a wavefront a few rows apart and only a few rows of each are kept. Rows are asked for from
 * the top down; each is the row diagonalBlur(resample(...), d) gives, byte for byte (d >= 1).
 */
class StreamedBlur
{
public:
    StreamedBlur(const raster::Resampler &source, int d);
    /// Row y (3 * width bytes), valid until the next call; y never less than the last y asked for.
    const uint8_t *row(int y);

private:
    struct Stage
    {
        std::vector<uint8_t> rows; // a ring of rows
        int capacity = 0;
        int made = 0; // rows [0, made) have been worked out
    };
    uint8_t *slot(int stage, int y);
    const uint8_t *stageRow(int stage, int y);

    const raster::Resampler &m_source;
    int m_d;
    int m_width;
    int m_height;
    size_t m_rowBytes;
    int m_capacity;
    std::vector<Stage> m_stages; // 0: the resampled source; s: after s passes
};

} // namespace tg::pipeline
