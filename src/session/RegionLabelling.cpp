/*
 * Numbers the white regions of a black line drawing. Each row of the working picture C is scanned
 * for pure white pixels, and each one found seeds a cell-list entry and a flood fill in a new
 * pattern colour, which takes the whole region out of later search. The target gets the same fills
 * when pattern colours are ticked. Afterwards the regions at five fixed points are filled white
 * again.
 */
#include "session/RegionLabelling.h"

#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "session/PatternColour.h"
#include "session/Session.h"

namespace tg::session {

using raster::Canvas;
using raster::Picture;

void Colorize(Session &session, Picture &target)
{
    Picture C = session.ResultBitmap;
    const bool P = session.controls.checked(QStringLiteral("PatternColors"));
    const float scheme = float(session.controls.value(QStringLiteral("Colorspin")));
    CellList &cells = session.grid.cells;
    if (!session.VideoRendering)
        session.setGaugeMaximum(C.height());
    // Top restarts at 0, and push increments before writing, so the first region lands at entry 1.
    cells.Top = 0;
    Canvas work(C);
    Canvas shown(target);
    for (int y = 0; y < C.height(); ++y) {
        for (int x = 0; x < C.width(); ++x) {
            const uint8_t *p = C.row(y) + size_t(x) * 3;
            // The AND of the three channels is 255 only when all three are 255, so near-white
            // pixels are not seeds.
            if ((p[0] & p[1] & p[2]) != 255)
                continue;
            cells.push(x, y);
            const raster::Rgb colour = PatternColour(session, scheme);
            work.setBrush(colour);
            work.floodFill(x, y, raster::kBlack);
            // A pattern colour can be pure white (light scheme); paint the region so it is not found again.
            if (colour == raster::kWhite) {
                work.setBrush(raster::Rgb{255, 255, 254});
                work.floodFill(x, y, raster::kBlack);
            }
            if (P) {
                shown.setBrush(colour);
                shown.floodFill(x, y, raster::kBlack);
            }
        }
        // Abort is checked once per row; an aborted run keeps the entries found so far and leaves
        // the gauge where it stood.
        if (session.abortRequested())
            return;
        if (!session.VideoRendering)
            session.setGauge(y);
        session.processEvents();
    }
    if (P) {
        const GridState &g = session.grid;
        shown.setBrush(raster::kWhite);
        // These are points 2 pixels in from each corner plus the canvas centre, e.g. a 1240 by
        // 1754 canvas gives (2, 1752), (1238, 2), (1238, 1752) and centre (620, 877).
        const QPoint seeds[] = {{2, 2},
                                {2, g.CanvasHeight - 2},
                                {g.CanvasWidth - 2, 2},
                                {g.CanvasWidth - 2, g.CanvasHeight - 2},
                                {roundEven(g.CanvasWidth / 2.0), roundEven(g.CanvasHeight / 2.0)}};
        for (const QPoint &s : seeds)
            shown.floodFill(s.x(), s.y(), raster::kBlack);
    }
    if (!session.VideoRendering)
        session.setGauge(0);
}

} // namespace tg::session
