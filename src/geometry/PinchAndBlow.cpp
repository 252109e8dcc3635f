#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "raster/Parallel.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>

namespace tg::geometry {

using session::GridState;

// Bends the regular grid towards the centre (P1 > 0) or away from it (P1 < 0).
// Every node is also mirrored across the rising diagonal through the centre,
// which is why x takes the sine and y the cosine of the angle.
void pinchAndBlow(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport(session).begin(11);

    const double W = g.CanvasWidth;
    const double H = g.CanvasHeight;
    const int N = g.NodeCountX;
    const double cx = W / 2;
    const double cy = H / 2;
    const double p = session.controls.intValue(QStringLiteral("TrackBarP1")) / 10.0;

    session.ColourCounter = 0;
    g.cells.Top = 0;

    // Every node is a function of its place alone, so the columns are worked out on all cores, and
    // then the quads.
    raster::parallelFor(
        1, N + 1,
        [&](int firstColumn, int lastColumn) {
            for (int i = firstColumn; i < lastColumn; ++i) {
                for (int j = 1; j <= N; ++j) {
                    const double x = W * (i - 1) / (N - 1);
                    const double y = H * (j - 1) / (N - 1);
                    const double r = std::sqrt((cx - x) * (cx - x) + (cy - y) * (cy - y));
                    const double m = std::min(std::sqrt((H / 2) * (H / 2) + (cy - y) * (cy - y)),
                                              std::sqrt((W / 2) * (W / 2) + (cx - x) * (cx - x)));
                    const double F = std::atan2(cy - y, cx - x);
                    double u = r;
                    if (r != 0 && i != 1 && j != 1 && i != N && j != N) {
                        double h = 24 - 4 * W / r;
                        h = std::clamp(h, 10.0, 24.0);
                        u = r * std::pow(r / m, p / h);
                    }
                    g.NodeX(i, j) = float(cx + u * std::sin(F));
                    g.NodeY(i, j) = float(cy + u * std::cos(F));
                }
            }
        },
        8);
    if (!session.abortRequested())
        g.recordQuads(N);
}

} // namespace tg::geometry
