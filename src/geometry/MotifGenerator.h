#pragma once

#include "raster/Picture.h"

#include <QPoint>
#include <QSize>
#include <vector>

namespace tg::session {
class ControlRegistry;
struct Session;
} // namespace tg::session

namespace tg::geometry {

/// Number of shape slots of the generator (CBPat1..6, PatBox1..6, LenBar1..6, IntBar1..6).
inline constexpr int kMotifSlots = 6;

/// The generator's panel (group box "MathBox" on PatPanel4): six shape slots, the arrangement,
/// the density and the three buttons.
void registerGeneratorControls(session::ControlRegistry &registry);

/**
 * What the generator keeps between handlers, in the session (`session.state<MotifState>()`).
 */
struct MotifState
{
    /// The motif's points relative to the centre of the motif picture. Entry 0 holds no point; the
    /// points are entries 1..MotifCount.
    std::vector<QPoint> Motif{QPoint()};
    int MotifCount = 0;
    /// The motif as last drawn: white, the shapes in black with a pen of width 2.
    raster::Picture picture;
    /// Set while the motif is drawn: a call made meanwhile (a handler fired by the drawing) is ignored.
    bool drawing = false;
};

MotifState &motifState(session::Session &session);

/**
 * Draws the motif afresh on a picture of pictureSize (the drawing board's size) from the checked
 * slots in order, with the turtle starting at the picture's centre heading down, and shows it in
 * the preview "DrawImage". A step that leaves the picture ends its shape; the point is not kept.
 */
void DrawMotif(session::Session &session, QSize pictureSize);

/// Whether any of the six shape slots is switched on (without one the motif is empty).
bool anyMotifSlotActive(const session::Session &session);

/**
 * Repeats the motif over DrawBitmap (GridCols x CellSize square, white, lines of width 1) on a grid of
 * (DensBar + 7)^2 tiles arranged as GeomBox says, scaled for the paper size, and shows it in the
 * viewer. Returns the number of tiles laid (an empty motif lays them without drawing).
 */
int TileMotif(session::Session &session);

/// "I feel lucky": a random shape, length and intensity for every slot, set through the controls so
/// their handlers fire. The slots' check boxes keep their state.
void RandomizeGeometry(session::Session &session);

} // namespace tg::geometry
