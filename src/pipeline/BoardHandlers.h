#pragma once

// What the drawing board does in the mosaic pipeline: the submission of the line picture as the pattern,
// the board's buttons and sliders, the mouse-up that ends a stroke, and saved drawings.

#include "raster/Status.h"
#include "session/SessionFwd.h"

#include <QString>

namespace tg::pipeline {

using session::Session;

/// Whether the mosaic run makes cells from the board's line picture for this code (9, 10, 11, 14).
bool isBoardCode(int code);

/**
 * The line picture becomes the pattern: the result picture is a copy of it, its white regions become the
 * cells, and the viewer shows it. With a picture loaded the cells stay white for the colour matching;
 * without one they show pattern colours. Called by the mosaic run, and after a stroke with startRun,
 * which then starts a run in automatic mode.
 */
void SubmitKaleBitmap(Session &session, bool startRun);

/// On the kaleidoscope and the free drawing, strokes that close no shape leave almost no cells and a nearly
/// blank result: the status bar says so. True when it did.
bool sayWhenStrokesCloseNoShape(Session &session);

/// The end of a stroke: the lines are drawn, submitted, and the board's line picture shown.
void boardMouseUp(Session &session);

/// A change of the manual pattern's density, size or arrangement: the tiles are laid again.
void FreeDensBarChange(Session &session);

/// A saved drawing from the patterns folder becomes the line picture, at its size, in black and white.
Status LoadFreeMask(Session &session, const QString &path);
/// "Save free drawing": the line picture to a file chosen in the patterns folder.
Status SaveDrawnLines(Session &session);
/// "Save strokes": the strokes since the last erase as a stroke file, for the batch renderer.
Status SaveStrokes(Session &session);

/**
 * A change of the geometry generator: the motif is drawn again, then a run follows in automatic mode (it
 * tiles and submits the motif), or the tiles are laid at once. Ignored during a run or a selection.
 */
void UpdateGeometry(Session &session);

/// The tiles of the generator's motif, counted for the board (the mosaic run calls this before its grid).
void tileGeneratorMotif(Session &session);

/**
 * The broken glass with the mask "Apply mask" asks for: the mask loaded, else the first picture of the
 * masks folder; a mask that cannot be read is said and the pieces are laid without it. The pieces laid
 * are kept for the run's facts.
 */
void makeBrokenGlass(Session &session);
/// What the last broken glass laid.
struct BrokenGlassFacts
{
    int pieces = 0;
    int across = 0;
    int down = 0;
};
BrokenGlassFacts &brokenGlassFacts(Session &session);

/// A broken glass control changed: its labels, and in automatic mode the pieces laid again.
void SizeBarChange(Session &session);

/// A smart grid slider released: its value shown, and in automatic mode the block outlines again.
void SmartControl(Session &session);

/// The board's, the generator's and the smart grid's buttons, check boxes and sliders.
void wireBoardHandlers(Session &session);

} // namespace tg::pipeline
