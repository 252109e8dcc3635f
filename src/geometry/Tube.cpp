#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "session/Session.h"

#include <cmath>
#include <numbers>

namespace tg::geometry {

using session::GridState;

// The node grid compressed towards the edges like a cylinder seen from the
// side, mirrored about its middle: code 4 bends y (a horizontal tube), code 5
// bends x (a vertical tube). The mosaic run draws the quads afterwards.
void tube(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    const bool vertical = g.GeometryType == 5;
    support.begin(vertical ? 16 : 15);

    const session::Control &p1 = session.controls.at(QStringLiteral("TrackBarP1"));
    const double span = p1.maximum - p1.minimum;
    const double l = span != 0 ? p1.intValue() / span + 0.5 : 0.5;
    const double k = support.slider(2) / 100.0;
    const double W = g.CanvasWidth;
    const double H = g.CanvasHeight;
    const double h = vertical ? W / 2 : H / 2;
    const int N = g.NodeCountX;
    session.ColourCounter = 0;
    g.cells.Top = 0;

    for (int i = 1; i <= N; ++i) {
        for (int j = 1; j <= N; ++j) {
            double x = W * (i - 1) / (N - 1);
            double y = H * (j - 1) / (N - 1);
            double &q = vertical ? x : y;
            const double d = h - q;
            const double phi = std::fabs(d / h) * std::numbers::pi / 2;
            double m = l * std::cos(phi) + (std::sin(phi + std::numbers::pi) + 1) * (1 - l);
            if (m > 0)
                m = std::pow(m, k);
            q = d > 0 ? h + (1 - m) * h : h - (1 - m) * h;
            g.NodeX(i, j) = float(x);
            g.NodeY(i, j) = float(y);
            if (i > 1 && j > 1)
                g.recordQuad(i, j);
            if (support.aborted())
                return;
        }
    }
}

} // namespace tg::geometry
