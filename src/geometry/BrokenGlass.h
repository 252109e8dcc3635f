#pragma once

// Broken glass (code 13): the picture cut into a grid of rectangular mirror pieces, laid again on white
// paper in random order, each cut from a slightly shifted place, moved a little, turned by a small angle
// and, on request, shaded, framed or shaped by a mask.

#include "raster/Picture.h"
#include "session/SessionFwd.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <vector>

namespace tg::session {
class ControlRegistry;
}

namespace tg::geometry {

/// The "Broken glass" box on PatPanel2, its hints and the refresher of its value labels.
void registerBrokenGlassControls(session::ControlRegistry &registry);

/// The height-to-width ratio of a piece for a position of OrientBar: 2.0 at 0, 1.0 at 50, 0.5 at 100.
double brokenGlassRatio(int orient);

/// The sizes of one run, from the controls, the grid and the rim.
struct BrokenGlassSizes
{
    int q;    ///< pieces across
    int n;    ///< rows of pieces
    int r;    ///< piece width
    int s;    ///< piece height
    int mx;   ///< margin added left and right of the canvas (0 without random placement)
    int my;   ///< margin added above and below
    int h;    ///< the rim width of the source picture
    int hr;   ///< half the rim, the offset of the pieces
    double a; ///< height-to-width ratio of a piece
};

/**
 * The sizes for W' = GridCols x CellSize and H' = GridRows x CellSize. Degenerate grids and extreme
 * ratios are held in range: there is always at least one piece across and one row, and every piece is
 * at least one pixel wide and high (so there are never more pieces across than W' pixels).
 */
BrokenGlassSizes brokenGlassSizes(const session::Session &session);

/// A piece as it was laid, kept for the output as shapes while the session records cells.
struct LaidPiece
{
    QImage picture;      ///< the piece as cut (framed with "Show mirror outline"), premultiplied; a mask is its alpha
    QPointF centre;      ///< its centre on the result
    double degrees = 0;  ///< its turn about the centre, anticlockwise as seen on the screen
    QImage shadow;       ///< the shadow's strength (Alpha8), null without a shadow
    QPoint shadowAt;     ///< the shadow picture's top left corner on the result
    int shadowRadius = 0;
    QPoint shadowOffset;
    bool masked = false; ///< shaped by a mask, so its outline (and its shadow's) is no rectangle
};

/// The pieces of the last broken glass, in the order they were laid (piece k is cell k of the cell map).
struct GlassLaying
{
    QSize size;
    std::vector<LaidPiece> pieces;
};

/// The laying a session keeps (empty unless its last broken glass ran with recordCells set).
GlassLaying &glassLaying(session::Session &session);
const GlassLaying &glassLaying(const session::Session &session);

struct BrokenGlassResult
{
    int pieces = 0; ///< q x n, 0 when nothing was made
    int across = 0; ///< q
    int down = 0;   ///< n
};

/**
 * Cuts the loaded picture, scaled to W' x H', into q x n pieces and lays them in random order on a white
 * canvas of (W' + 2 mx + h) x (H' + 2 my + h), which becomes the result picture (trimmed of its white
 * margins with " Trim white") and is shown in the viewer with its zoom fitted. With "Apply mask" ticked,
 * mask (any size; nullptr for none) shapes every laid piece. Returns at once without a picture; sets
 * Busy for its duration and gives it back as it found it.
 */
BrokenGlassResult CreateBrokenGlass(session::Session &session, const raster::Picture *mask);

} // namespace tg::geometry
