#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "raster/Numbers.h"
#include "session/RegionLabelling.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tg::geometry {

using session::CellList;
using session::GridState;

// One epitrochoid: a circle of radius R2 rolls round a circle of radius R1 and
// a pen at distance R3 from its centre draws. The regions the curve encloses
// become the cells; the curve's points only pass through the cell list.
void spirograph(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    support.begin(18);

    const int W = g.CanvasWidth;
    const int H = g.CanvasHeight;
    raster::Canvas &canvas = support.clearCanvas(W, H);
    const double s = std::min(W, H) / 600.0;
    const double z = support.slider(6) / 20.0 + 1;
    const double R1 = support.slider(1) * s;
    const double R2 = support.slider(2) * s;
    // Without a rolling circle there is no curve; the cell list keeps what it had.
    if (R2 == 0)
        return;
    const double R3 = support.slider(3) * s;

    const double smoothest = session.controls.at(QStringLiteral("TrackBarP5")).maximum;
    const double dt = (smoothest + 1 - support.slider(5)) / 400;
    const int steps = roundEven(2 * support.slider(4) * std::numbers::pi / dt);
    const int cx = roundEven(W / 2.0);
    const int cy = roundEven(H / 2.0);

    CellList &cells = g.cells;
    // The curve's points are entries 0..steps; the largest turn count with the finest step
    // needs more than the classic list holds.
    cells.ensure(steps + 1);
    const double ratio = (R1 + R2) / R2;
    double t = 0;
    for (int idx = 0; idx <= steps; ++idx) {
        t += dt;
        const int x = roundEven(cx + (R1 + R2) * z * std::cos(t) - (R2 + R3) * z * std::cos(ratio * t));
        const int y = roundEven(cy + (R1 + R2) * z * std::sin(t) - (R2 + R3) * z * std::sin(ratio * t));
        cells.X[size_t(idx)] = x;
        cells.Y[size_t(idx)] = y;
        if (idx == 0)
            canvas.moveTo(x, y);
        else
            canvas.lineTo(x, y);
        if (support.aborted()) {
            // The points written so far are the list; no regions are labelled.
            cells.Top = idx;
            return;
        }
    }
    cells.Top = steps + 1;
    session::Colorize(session, session.ResultBitmap);
}

} // namespace tg::geometry
