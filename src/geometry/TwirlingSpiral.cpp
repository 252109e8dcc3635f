#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "raster/Numbers.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace tg::geometry {

using session::CellList;
using session::GridState;

// A polar node grid whose arms turn with the radius. NodeX/NodeY hold the nodes
// as [step][arm]. The arms are 2 pi / (A - 2) apart, so arm A - 2 lies on arm 0
// and arm A - 1 on arm 1: the cells between arms i - 1 and i for i = 2..A-1 go
// once around, and the rings drawn through arms 1..A-1 close themselves.
void twirlingSpiral(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    support.begin(13);

    const double p1 = support.slider(1) / 10.0;
    g.NodeCountX = support.slider(5);
    const int A = support.slider(2);
    const int W = g.CanvasWidth;
    const int H = g.CanvasHeight;

    // Enough steps to reach the farthest corner, measured on the picture before it is resized.
    const raster::Picture &before = session.ResultBitmap;
    const double M = before.isEmpty() ? W : std::max(before.width(), before.height());
    const double reach = M / 2 + std::abs(g.CentreOffsetX) + std::abs(g.CentreOffsetY);
    const int K = M > 0 ? roundEven(std::sqrt(2.0) * 2 * reach / M * g.NodeCountX) : 0;

    raster::Canvas &canvas = support.clearCanvas(W, H);
    session.ColourCounter = 0;
    const QPointF centre = support.startCellsAtShiftedCentre();
    const double cx = centre.x();
    const double cy = centre.y();
    CellList &cells = g.cells;
    support.gaugeMaximum(roundEven(double(A - 1) * K));

    g.NodeX.ensureSide(std::max(K, A) + 1);
    g.NodeY.ensureSide(std::max(K, A) + 1);
    // Two arms would sit pi / 0 apart; the slider starts at 5, this only keeps stray values finite.
    const double armAngle = A == 2 ? 0 : std::numbers::pi / (A / 2.0 - 1);
    const auto node = [&](int j, int i) {
        return QPoint(roundEven(g.NodeX(j, i)), roundEven(g.NodeY(j, i)));
    };

    for (int i = 0; i < A; ++i) {
        for (int j = 1; j <= K; ++j) {
            const double angle = j * p1 / 100 + i * armAngle;
            const double radius = (W / 2.0) * j / g.NodeCountX;
            g.NodeX(j, i) = float(cx + radius * std::sin(angle));
            g.NodeY(j, i) = float(cy + radius * std::cos(angle));
            const QPoint p = node(j, i);
            if (j == 1)
                canvas.moveTo(p.x(), p.y());
            else
                canvas.lineTo(p.x(), p.y());
            if (j > 1 && i > 1) {
                cells.push(roundEven((double(g.NodeX(j, i)) + double(g.NodeX(j - 1, i - 1))) / 2),
                           roundEven((double(g.NodeY(j - 1, i)) + double(g.NodeY(j, i - 1))) / 2));
                if (session.PictureLoaded)
                    support.gauge(cells.Top);
            }
            if (support.aborted())
                return;
        }
    }

    // The rings: arm A - 1 lies on arm 1, so the chain closes.
    if (A >= 2) {
        for (int j = 1; j <= K; ++j) {
            const QPoint start = node(j, 1);
            canvas.moveTo(start.x(), start.y());
            for (int i = 2; i < A; ++i) {
                const QPoint p = node(j, i);
                canvas.lineTo(p.x(), p.y());
            }
        }
    }

    if (support.checked("PatternColors")) {
        // The centre region (entry 0) first, then every cell.
        for (int k = 0; k <= cells.Top; ++k) {
            canvas.setBrush(support.colour());
            canvas.floodFill(cells.X[size_t(k)], cells.Y[size_t(k)], raster::kBlack);
            if (support.aborted())
                return;
        }
    }
    // Whatever lies outside the spiral takes a pattern colour too.
    canvas.setBrush(support.colour());
    canvas.floodFill(0, 0, raster::kBlack);
}

} // namespace tg::geometry
