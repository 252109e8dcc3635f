#include "geometry/DeferredFills.h"
#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "raster/Numbers.h"
#include "session/Session.h"

#include <QPointF>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>

namespace tg::geometry {

using session::CellList;
using session::GridState;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct RingPlan
{
    double t;  ///< inner radius of the first ring
    double u;  ///< ring width
    double p5; ///< growth of the segment count; 0 keeps it at R
    int R;     ///< last ring
    bool keepShape;

    double growth(int ring) const { return 1 - std::exp(-ring / (p5 + 1)); }

    /// Segments of a ring whose inner radius is shrunk by v.
    int segments(int ring, double v) const
    {
        int n = p5 > 0 ? std::max(6, roundEven(growth(ring) * R)) : R;
        if (keepShape) {
            // The inner circumference in ring widths: outer segments stay about as long as wide.
            const int k = roundEven((t * v + ring * u) * kTwoPi / u);
            n = std::max(n, k);
        }
        return n;
    }

    /// All segments of all rings, so the cell list is sized once (large centre offsets make millions).
    int64_t totalSegments() const
    {
        int64_t total = 0;
        double v = 1;
        for (int ring = 0; ring <= R; ++ring) {
            const int n = segments(ring, v);
            if (n <= 0)
                continue;
            total += n;
            v = std::cos(kTwoPi / n / 2);
        }
        return total;
    }
};

} // namespace

// Rings of segments around the (shifted) centre. Each segment draws its far
// radial edge and its inner edge; its outer edge is the inner edge of the next
// ring. The disc inside the first ring stays one cell, entry 0 of the list.
void circular(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    support.begin(12);

    const double p1 = support.slider(1) / 10.0;
    const double p2 = support.slider(2) / 10.0;
    const int W = g.CanvasWidth;
    raster::Canvas &canvas = support.clearCanvas(W, W);

    RingPlan plan{};
    plan.t = p1 + 2;
    plan.u = 3 * plan.t;
    plan.p5 = support.slider(5) / 10.0;
    plan.keepShape = support.checked("KeepShape");
    const QPointF centre = support.startCellsAtShiftedCentre();
    const double cx = centre.x();
    const double cy = centre.y();
    CellList &cells = g.cells;

    // Enough rings to reach the farthest corner from the shifted centre.
    plan.R =
        roundEven((std::sqrt(2.0) * W / 2 + std::abs(g.CentreOffsetX) + std::abs(g.CentreOffsetY)) / plan.u);
    support.gaugeMaximum(plan.R);
    cells.ensure(int32_t(std::min<int64_t>(plan.totalSegments(), std::numeric_limits<int32_t>::max() - 1)));

    // A cell is filled before its outer edge exists, so each fill floods everything the cell is
    // open to; the deferred fills give that picture without flooding the canvas once per cell.
    std::optional<DeferredFills> fills;
    if (support.checked("PatternColors"))
        fills.emplace(session.ResultBitmap);
    const int reach = canvas.penWidth() + 1;

    const auto at = [&](double rho, double alpha) {
        return QPointF(cx + rho * std::sin(alpha), cy + rho * std::cos(alpha));
    };
    const auto rounded = [](QPointF p) { return QPoint(roundEven(p.x()), roundEven(p.y())); };

    double v = 1;
    for (int ring = 0; ring <= plan.R; ++ring) {
        const int n = plan.segments(ring, v);
        if (n > 0) {
            const double da = kTwoPi / n;
            // Even rings turn by p2/20 + 1 segments: P2 = 0 lines the radial edges up, P2 = 100 lays
            // the rings like bricks.
            double a = ring % 2 == 0 ? (p2 / 20 + 1) * da : 0;
            if (plan.p5 > 0)
                a *= plan.growth(ring);
            const double rin = plan.t * v + ring * plan.u;
            const double rout = plan.t * v + (ring + 1) * plan.u;
            for (int s = 0; s < n; ++s) {
                const QPointF corners[4] = {at(rin, a), at(rout, a), at(rout, a + da), at(rin, a + da)};
                const QPoint q1 = rounded(corners[0]), q3 = rounded(corners[2]), q4 = rounded(corners[3]);
                if (fills) {
                    const QRect span = QRect(q3, q3).united(QRect(q4, q4)).united(QRect(q1, q1));
                    fills->beginStep(span.adjusted(-reach, -reach, reach, reach));
                }
                canvas.moveTo(q3.x(), q3.y());
                canvas.lineTo(q4.x(), q4.y());
                canvas.lineTo(q1.x(), q1.y());

                double minX = corners[0].x(), maxX = minX, minY = corners[0].y(), maxY = minY;
                for (const QPointF &c : corners) {
                    minX = std::min(minX, c.x());
                    maxX = std::max(maxX, c.x());
                    minY = std::min(minY, c.y());
                    maxY = std::max(maxY, c.y());
                }
                a += da;
                cells.push(roundEven((maxX + minX) / 2), roundEven((maxY + minY) / 2));
                if (fills)
                    fills->endStep(cells.X[size_t(cells.Top)], cells.Y[size_t(cells.Top)], support.colour());
            }
            // The next ring's inner radius follows this ring's chords.
            v = std::cos(da / 2);
        }
        if (ring % 3 == 0)
            support.gauge(ring);
        if (support.aborted()) {
            if (fills)
                fills->finish();
            return;
        }
        support.processEvents();
    }
    if (fills)
        fills->finish();
}

} // namespace tg::geometry
