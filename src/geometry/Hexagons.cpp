#include "geometry/Hexagons.h"

#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "raster/Numbers.h"
#include "session/GlassPatch.h"
#include "session/Session.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tg::geometry {

using session::GridState;

HexagonLayout hexagonLayout(int width, int p1, int p2, int p3)
{
    HexagonLayout l;
    l.a = roundEven((p1 / 10.0 + 2) * 2);
    l.b = roundEven(((p3 + 100) / 160.0 + 0.25) * l.a);
    // b is at least 2 for every slider value, but keep the division safe anyway.
    l.rows = l.b > 0 ? roundEven(double(width) / l.b) : 0;
    // The bands of hexagons take four point rows and interlock by two, so the lattice needs an even count.
    if (l.rows % 2 != 0)
        ++l.rows;
    l.cols = l.a > 0 ? roundEven((width + l.a / 2.0) / (2.0 * l.a)) : 0;
    l.glass = roundEven(std::max(l.a, l.b) * (p2 / 100.0 + 1));
    l.jitter = roundEven(l.a * (p2 / 10.0 + 1) / 13);
    return l;
}

bool makeHexagonLattice(GeneratorSupport &support, const HexagonLayout &layout, HexagonLattice &lattice)
{
    const int64_t total = int64_t(std::max(layout.rows, 0)) * std::max(layout.cols, 0);
    // Even an A0 canvas with the smallest hexagons needs under two million points; only a canvas far
    // beyond any paper size could reach this, and then there is no honeycomb rather than a wrapped index.
    const size_t count = total < std::numeric_limits<int>::max() / 4 ? size_t(total) : 0;
    lattice.X.assign(count + 1, 0);
    lattice.Y.assign(count + 1, 0);
    if (count == 0)
        return true;

    const int a = layout.a, b = layout.b, j = layout.jitter;
    size_t k = 0;
    for (int r = 1; r <= layout.rows; ++r) {
        const int shift = (r % 4 == 0 || r % 4 == 1) ? a : 0;
        for (int c = 1; c <= layout.cols; ++c) {
            ++k;
            // Two separate draws: x and y jitter independently.
            lattice.X[k] = roundEven(support.rnd(2 * j) + ((c - 0.6) * 2 * a + shift) - j);
            lattice.Y[k] = roundEven(support.rnd(2 * j) + (r - 0.6) * b - j);
            if (support.aborted())
                return false;
        }
    }
    return true;
}

namespace {

// The seed is the mean of the midpoints of two opposite diagonals, rounded at each step.
QPoint seedOf(const HexagonLattice &p, int d1a, int d1b, int d2a, int d2b)
{
    const int A = roundEven((p.X[size_t(d1a)] + p.X[size_t(d1b)]) / 2.0);
    const int B = roundEven((p.Y[size_t(d1a)] + p.Y[size_t(d1b)]) / 2.0);
    const int C = roundEven((p.X[size_t(d2a)] + p.X[size_t(d2b)]) / 2.0);
    const int D = roundEven((p.Y[size_t(d2a)] + p.Y[size_t(d2b)]) / 2.0);
    return {roundEven((A + C) / 2.0), roundEven((B + D) / 2.0)};
}

} // namespace

// A jittered honeycomb drawn directly. Type A hexagons span point rows 4m+1..4m+4, type B
// rows 4m+3..4m+6 half a hexagon to the left, so the two kinds of band interlock.
void hexagons(session::Session &session)
{
    GridState &g = session.grid;
    GeneratorSupport support(session);
    support.begin(14);

    const int W = g.CanvasWidth;
    raster::Canvas &canvas = support.clearCanvas(W, W);
    const HexagonLayout layout = hexagonLayout(W, support.slider(1), support.slider(2), support.slider(3));
    support.reseed();
    g.cells.Top = 0;

    HexagonLattice p;
    if (!makeHexagonLattice(support, layout, p))
        return;

    const bool fill = support.checked("PatternColors");
    const bool glass = support.checked("GlassFX");
    const int n = layout.cols;
    const int T = p.count();
    auto corner = [&](int k) { return QPoint(p.X[size_t(k)], p.Y[size_t(k)]); };
    auto finish = [&](QPoint seed, bool withGlass) {
        g.cells.push(seed.x(), seed.y());
        const raster::Rgb colour = support.colour();
        canvas.setBrush(colour);
        if (fill)
            canvas.floodFill(seed.x(), seed.y(), raster::kBlack);
        if (withGlass && glass)
            session::applyGlassPatch(session, session.ResultBitmap, seed.x(), seed.y(), layout.glass, colour);
    };

    // With an even row count every corner index stays within 1..T; the corner checks below only
    // keep a band from reading past the lattice should that ever stop holding.
    int e = 0;
    while (2 * n + e + 4 <= T) {
        for (int h = 1; h < n && e + 1 + 3 * n <= T; ++h) {
            ++e;
            canvas.polyline({corner(e), corner(e + n), corner(e + 2 * n), corner(e + 3 * n),
                             corner(e + 2 * n + 1), corner(e + n + 1), corner(e)});
            finish(seedOf(p, e + n, e + 2 * n + 1, e + 2 * n, e + n + 1), true);
            if (support.aborted())
                return;
        }
        e += n + 2;
        if (2 * n + e + 4 > T)
            break;
        for (int h = 1; h < n && e + 1 + 3 * n <= T; ++h) {
            ++e;
            canvas.polyline({corner(e), corner(e + n - 1), corner(e + 2 * n - 1), corner(e + 3 * n),
                             corner(e + 2 * n), corner(e + n), corner(e)});
            finish(seedOf(p, e + n - 1, e + 2 * n, e + 2 * n - 1, e + n), false);
        }
        e += n;
    }
}

} // namespace tg::geometry
