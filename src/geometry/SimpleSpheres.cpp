/*
 * Draws count random circles on a cleared canvas and records each one as centre and radius in the
 * grid's cell list. It also sums their areas for the coverage caption that is set at the end. In
 * each pass the loop takes a colour and checks for abort, then paints the circle, reseeds and
 * advances the gauge.
 */
#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "geometry/Spheres.h"
#include "raster/Numbers.h"
#include "session/GlassPatch.h"
#include "session/Session.h"

#include <cmath>
#include <numbers>

namespace tg::geometry {

using session::GridState;

using namespace spheres_detail;

// Random circles that may overlap. The number of circles grows with P2 and shrinks as the radius
// spread P3 makes the circles larger, so the covered share stays in the same range.
void simpleSpheres(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    support.begin(17);

    const int W = g.CanvasWidth;
    const int H = g.CanvasHeight;
    raster::Canvas &canvas = support.clearCanvas(W, H);
    const double p3 = support.slider(3) / 10.0;
    const int rmin = smallestRadius(W, H, support.slider(1));
    // For example, P2 = 10 and P3 = 0 give 20 / 220 × 8 ≈ 0.727. On a 1000 × 1000 canvas with rmin
    // = 14, count is then round(1e6 × 0.727 / 196) = 3711 circles.
    const double density = (support.slider(2) + 10) / 220.0 * (8 - 7 * support.slider(3) / 100.0);
    const int count = roundEven(double(W) * double(H) * density / (double(rmin) * rmin));
    const bool patternColours = support.checked("PatternColors");
    const bool glass = support.checked("GlassFX");
    const int lineWidth = support.lineWidth();

    support.gaugeMaximum(count);
    g.cells.Top = 0;
    double covered = 0;

    for (int k = 1; k <= count; ++k) {
        const Circle c = randomCircle(support, W, H, rmin, p3);
        g.cells.push(c.x, c.y, c.r);
        covered += std::numbers::pi * c.r * c.r;
        const raster::Rgb colour = support.colour();
        // An abort returns with this circle already recorded but not drawn, and the coverage
        // caption is left unchanged.
        if (support.aborted())
            return;
        if (patternColours) {
            canvas.setBrush(colour);
            canvas.setPen(colour, 3);
            // Coloured circles always use pen width 3, and that width is recorded for the result.
            // Only the outline mode follows the line-width setting.
            session.resultPenWidth = 3;
            canvas.ellipse(c.x - c.r, c.y - c.r, c.x + c.r, c.y + c.r);
            if (glass)
                session::applyGlassPatch(session, session.ResultBitmap, c.x, c.y, c.r, colour);
        } else {
            canvas.setBrush(raster::kWhite);
            canvas.setPen(raster::kBlack, lineWidth);
            canvas.ellipse(c.x - c.r, c.y - c.r, c.x + c.r, c.y + c.r);
        }
        support.reseed();
        support.gauge(k);
        support.processEvents();
    }
    // Overlapping areas are counted once per circle, so the percentage can exceed 100.
    showCoverage(session, covered, W, H);
}

} // namespace tg::geometry
