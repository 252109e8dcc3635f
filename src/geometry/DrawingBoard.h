#pragma once

// The drawing board of the kaleidoscope (code 9), the free drawing (code 10) and the manual pattern
// (code 11): strokes drawn with the mouse, their symmetric copies, the line picture they make, and the
// motif tiling of the manual pattern.

#include "raster/Picture.h"
#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace tg::session {
class ControlRegistry;
}

namespace tg::geometry {

/// The most points a stroke buffer holds; a longer stroke stops recording there.
inline constexpr int kMaxStrokePoints = 25'000;

/// How many copies the kaleidoscope makes of every stroke.
enum class Symmetry { Two = 2, Four = 4, Eight = 8 };

/// One point of a copy, and the colour its dot has on the board while drawing.
struct BoardDot
{
    QPoint point;
    raster::Rgb colour;
};

/// What the board keeps for the life of the session.
struct BoardState
{
    std::vector<int32_t> StrokeX;
    std::vector<int32_t> StrokeY;
    /// Every recorded point since the kaleidoscope or free drawing was chosen (not emptied by erasing).
    std::vector<QPoint> DrawnPoints;
    bool StrokeActive = false;
    int BoardPenWidth = 1;
    int BoardCentreX = 0;
    int BoardCentreY = 0;
    /// The picture shown while drawing: coloured dots and the picture-area frame.
    raster::Picture BoardBitmap;
    /// The pen width the line rendering draws with (set at mouse-down).
    int linePenWidth = 1;
    /// Points a stroke could not record because the buffer was full.
    int pointsLeftOut = 0;
    /// The tiles the last tiling laid (the manual pattern and the generator).
    int tiles = 0;
    /// Every stroke since the last erase, as drawn (for saving them as a stroke file).
    std::vector<std::vector<QPoint>> strokes;

    int StrokeCount() const { return int(StrokeX.size()); }
};

BoardState &boardState(session::Session &session);

/// The controls of the kaleidoscope box and the manual pattern box.
void registerBoardControls(session::ControlRegistry &registry);

/// The symmetry chosen with "2x", "4x" and "8x".
Symmetry boardSymmetry(const session::Session &session);

/**
 * The copies of a board point in the order the line rendering draws them, each with its dot colour: the
 * point itself, turned by 180 degrees, (with 8x) mirrored top to bottom and left to right, (with 4x and
 * 8x) turned by +90 and -90 degrees, (with 8x) mirrored across the rising and the falling diagonal.
 */
std::vector<BoardDot> copiesOf(QPoint point, QPoint centre, Symmetry symmetry);

/// Sizes the board from the grid (a square canvas of CellSize x N); unless a stroke is active, makes the
/// board, line and result pictures white at that size and draws the picture area.
void PrepareBoard(session::Session &session);

/**
 * A position on the control showing the board mapped to a board pixel: the board is shown scaled down to
 * fit the control, never enlarged; topLeft is where its picture starts inside the control.
 */
QPoint mapToBoard(const session::Session &session, QPointF position, QPointF topLeft, QSize control);

/// The mouse on the board, in board pixels. Move returns the dots it painted on the board picture (the
/// window paints the same on what it shows); up renders the lines (the caller submits them).
void BoardMouseDown(session::Session &session, QPoint point);
std::vector<BoardDot> BoardMouseMove(session::Session &session, QPoint point);
void BoardMouseUp(session::Session &session);

/// Draws the stroke buffer into the line picture: the stroke, and for the kaleidoscope its copies.
void RenderLines(session::Session &session);

/**
 * A kaleidoscope stroke read from a project: the board prepared white, the points (at most the stroke
 * buffer's) become the stroke buffer and the drawing history, and the lines are drawn.
 */
void restoreKaleidoscopeStroke(session::Session &session, const std::vector<QPoint> &points);

/// Empties the stroke buffer and makes the board and line pictures white (the picture area drawn again).
void EraseKaleidoscope(session::Session &session);

/// Draws (ticked) or removes (unticked) the frame of the picture area on the board.
void CreatePictureArea(session::Session &session);

/// The manual pattern: the stroke repeated as a grid of tiles on the line picture. Returns the tiles drawn.
int TileManualPattern(session::Session &session);

/// Long side of the paper chosen in the output size box, in pixels (1240 for A5 .. 7022 for A0).
int paperLongSide(const session::Session &session);

/**
 * Strokes in board pixels, one stroke a line of "x,y" pairs separated by blanks; blank lines and lines
 * starting with "#" are skipped. A malformed line is an error naming the file and the line.
 */
Result<std::vector<std::vector<QPoint>>> readStrokeFile(const QString &path);
/// The strokes since the last erase in the same format (the free drawing's buffer holds them all).
QByteArray strokeFileText(const std::vector<std::vector<QPoint>> &strokes);

/**
 * Draws strokes as the mouse would: each stroke a mouse-down at its first point, a move to every point,
 * a mouse-up. Points outside the board are clipped to it. Returns the points of all strokes left out once the stroke
 * buffer was full.
 */
int drawStrokes(session::Session &session, const std::vector<std::vector<QPoint>> &strokes);

} // namespace tg::geometry
