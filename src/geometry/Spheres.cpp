#include "geometry/Spheres.h"

#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "raster/Numbers.h"
#include "session/GlassPatch.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tg::geometry {

using session::GridState;

namespace spheres_detail {

int smallestRadius(int width, int height, int p1)
{
    return roundEven(std::min(width, height) * (p1 / 20.0) / 500) + 4;
}

Circle randomCircle(GeneratorSupport &support, int width, int height, int rmin, double p3)
{
    Circle c;
    c.x = support.rnd(width - 2 * rmin) + rmin;
    c.y = support.rnd(height - 2 * rmin) + rmin;
    c.r = roundEven((support.rnd(3 * roundEven(p3)) / 10.0 + 1) * rmin);
    return c;
}

void showCoverage(session::Session &session, double coveredArea, int width, int height)
{
    const double area = double(width) * double(height);
    const int percent = area > 0 ? roundEven(100 * coveredArea / area) : 0;
    session.controls.setCaption(QStringLiteral("LabelP2"),
                                session.texts.message(41) + QStringLiteral(" = %1%").arg(percent));
}

} // namespace spheres_detail

using namespace spheres_detail;

// Non-overlapping circles by random trials. Each trial shrinks its circle until few enough of the
// test points on its rim touch a circle placed earlier. A separate occupancy picture keeps the
// placed discs filled with their colour: on the result picture they may be white inside.
void spheres(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    support.begin(17);

    const int W = g.CanvasWidth;
    const int H = g.CanvasHeight;
    raster::Canvas &canvas = support.clearCanvas(W, H);
    raster::Picture occupied = session.ResultBitmap;
    raster::Canvas marks(occupied); // black pen of width 1, whatever the line width

    const int rmin = smallestRadius(W, H, support.slider(1));
    const double tolerance = support.slider(2) / 10.0;
    const double cellArea = double(g.CellSize) * double(g.CellSize);
    const int trials = cellArea > 0 ? roundEven(4.0 * W * H / cellArea) : 0;
    const double p3 = support.slider(3) / 10.0;
    const double p4 = support.slider(4) / 10.0;
    // The test points sit at the same angles in every trial.
    const int samples = roundEven(p4 + 4);
    const double step = 2 * std::numbers::pi / (p4 + 4);
    std::vector<double> sines, cosines;
    for (int i = 0; i < samples; ++i) {
        sines.push_back(std::sin(i * step));
        cosines.push_back(std::cos(i * step));
    }
    const bool patternColours = support.checked("PatternColors");
    const bool glass = support.checked("GlassFX");
    const int lineWidth = support.lineWidth();

    support.gaugeMaximum(trials);
    g.cells.Top = 0;
    double covered = 0;

    for (int t = 1; t <= trials; ++t) {
        const Circle c = randomCircle(support, W, H, rmin, p3);
        int r = c.r;
        int hits = 0;
        do {
            hits = 0;
            for (size_t i = 0; i < sines.size(); ++i) {
                const int x = roundEven(c.x + r * sines[i]);
                const int y = roundEven(c.y + r * cosines[i]);
                // A test point off the canvas counts as occupied, so the circles stay on it.
                if (!occupied.contains(x, y) || occupied.pixel(x, y) != raster::kWhite)
                    ++hits;
            }
            --r;
            if (support.aborted())
                return;
        } while (hits > tolerance && r >= rmin);

        if (hits <= tolerance) {
            // The radius is one less than the last one tested, which leaves a gap to the neighbours.
            g.cells.push(c.x, c.y, r);
            covered += std::numbers::pi * r * r;
            const raster::Rgb colour = support.colour();
            marks.setBrush(colour);
            marks.ellipse(c.x - r, c.y - r, c.x + r, c.y + r);
            if (support.aborted())
                return;
            if (patternColours) {
                canvas.setBrush(colour);
                canvas.setPen(colour, lineWidth);
                canvas.ellipse(c.x - r, c.y - r, c.x + r, c.y + r);
                if (glass)
                    session::applyGlassPatch(session, session.ResultBitmap, c.x, c.y, r, colour);
            } else {
                canvas.setBrush(raster::kWhite);
                canvas.setPen(raster::kBlack, lineWidth);
                canvas.ellipse(c.x - r, c.y - r, c.x + r, c.y + r);
            }
        }
        support.reseed();
        support.gauge(t);
        support.processEvents();
    }
    showCoverage(session, covered, W, H);
}

} // namespace tg::geometry
