/*
 * Tests the spirograph generator, geometry code 8. generate writes a square canvas and the six P
 * sliders, then spirograph draws the curve in black on ResultBitmap and records one cell seed per
 * enclosed region. regions labels the non-black four-connected areas on its own, so the tests can
 * check that every seed falls in a different region and that the number of cells equals the number
 * of regions. Other cases cover a zero rolling radius, curves that reduce to circles, an abort at
 * the start, slider range ends and a full mosaic render through the session fixture.
 */
#include "../pipeline/SessionFixture.h"
#include "core/CoreSession.h"
#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"

#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace tg::test {
namespace {

using Session = core::CoreSession;
using raster::Picture;
using raster::Rgb;

// Curve inputs with defaults. Each test overrides only the fields it names through designated
// initializers.
struct Curve
{
    int W = 600; ///< 600 pixels: slider values are radii in pixels
    int p1 = 90, p2 = 65, p3 = 25, p4 = 13, p5 = 20, p6 = 0;
    bool patternColours = false;
};

void generate(Session &s, const Curve &c)
{
    // The geometry setup runs first. The canvas and sliders are written after it, so spirograph
    // reads the values given here.
    geometry::applyGeometrySetup(s, 8);
    auto &g = s.grid;
    g.CanvasWidth = g.CanvasHeight = c.W;
    const int values[] = {c.p1, c.p2, c.p3, c.p4, c.p5, c.p6};
    for (int k = 0; k < 6; ++k)
        s.controls.setValueSilently(QStringLiteral("TrackBarP%1").arg(k + 1), values[k]);
    s.controls.setValueSilently(QStringLiteral("PatternColors"), c.patternColours);
    geometry::spirograph(s);
}

// Labels the four-connected regions of pixels that are not black, -1 on black.
std::vector<int> regions(const Picture &p, int &count)
{
    // One label per pixel in row-major order, index y × width + x. The value -1 means black or not
    // yet reached.
    std::vector<int> label(size_t(p.width()) * size_t(p.height()), -1);
    count = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < p.height(); ++y0)
        for (int x0 = 0; x0 < p.width(); ++x0) {
            // Black pixels, and pixels already labelled by an earlier fill, start no new region.
            if (p.pixel(x0, y0) == raster::kBlack || label[size_t(y0 * p.width() + x0)] >= 0)
                continue;
            // Uses an explicit stack instead of recursion, so a region covering most of a 600×600
            // canvas cannot exhaust the call stack.
            stack.assign(1, {x0, y0});
            // Pixels are labelled when pushed, not when popped, so each pixel enters the stack at
            // most once.
            label[size_t(y0 * p.width() + x0)] = count;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                // Only the four direct neighbours are followed. Two areas that touch diagonally
                // across a one-pixel black line therefore stay separate regions.
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx, ny = y + dy;
                    if (!p.contains(nx, ny) || p.pixel(nx, ny) == raster::kBlack)
                        continue;
                    int &l = label[size_t(ny * p.width() + nx)];
                    if (l < 0) {
                        l = count;
                        stack.push_back({nx, ny});
                    }
                }
            }
            // count rises only after a region is finished, so labels run from 0 to count - 1 and
            // count ends as the number of regions.
            ++count;
        }
    return label;
}

// With P2 = 0 the canvas is rebuilt as a white 600×600 picture, replacing the red 10×10 one. The
// cell list keeps its top and its entries, entry 0 included.
TEST(SpirographTest, NoRollingRadiusLeavesAWhiteCanvasAndTheCellListAsItWas)
{
    Session s;
    s.ResultBitmap = Picture(10, 10, Rgb{200, 0, 0});
    s.grid.cells.Top = 77;
    s.grid.cells.X[0] = 11;
    s.grid.cells.X[5] = 123;
    generate(s, {.p2 = 0});
    ASSERT_EQ(s.ResultBitmap.width(), 600);
    ASSERT_EQ(s.ResultBitmap.height(), 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            ASSERT_EQ(s.ResultBitmap.pixel(x, y), raster::kWhite);
    EXPECT_EQ(s.grid.cells.Top, 77);
    EXPECT_EQ(s.grid.cells.X[0], 11);
    EXPECT_EQ(s.grid.cells.X[5], 123);
}

TEST(SpirographTest, EveryEnclosedRegionBecomesExactlyOneCell)
{
    // Covers the defaults, a negative rolling radius, a smaller canvas with negative P1 and a
    // zoom, and the defaults with pattern colours.
    const Curve cases[] = {
        {},
        {.p1 = 50, .p2 = -35, .p3 = 60, .p4 = 7, .p5 = 60},
        {.W = 420, .p1 = -80, .p2 = 20, .p3 = 70, .p4 = 100, .p5 = 10, .p6 = 15, .patternColours = true},
        {.patternColours = true},
    };
    for (const Curve &c : cases) {
        Session s;
        s.controls.setValueSilently(QStringLiteral("Colorspin"), 4);
        generate(s, c);
        const Picture &p = s.ResultBitmap;
        int count = 0;
        const std::vector<int> label = regions(p, count);
        ASSERT_GT(count, 2) << "P1 " << c.p1 << " P2 " << c.p2;
        // Exactly one cell per region; together with the set below, no region is missed or counted
        // twice.
        ASSERT_EQ(s.grid.cells.Top, count);
        std::set<int> seen;
        int coloured = 0;
        for (int k = 1; k <= s.grid.cells.Top; ++k) {
            const int x = s.grid.cells.X[size_t(k)], y = s.grid.cells.Y[size_t(k)];
            ASSERT_TRUE(p.contains(x, y));
            // insert fails when a second seed carries a label already seen.
            EXPECT_TRUE(seen.insert(label[size_t(y * p.width() + x)]).second) << "two seeds in one region";
            coloured += p.pixel(x, y) != raster::kWhite;
        }
        // With pattern colours every region is painted except those the labelling whitens again
        // (the corners and the centre, at most five).
        if (c.patternColours)
            EXPECT_GE(coloured, count - 5);
        else
            EXPECT_EQ(coloured, 0);
    }
}

TEST(SpirographTest, CurvesThatDegenerateToCirclesHaveTheirRadiusTimesTheZoom)
{
    struct Case
    {
        int p1, p2, p3, p6;
        double radius;
    };
    // Pen distance -R2 cancels the rolling term: a circle of radius (R1 + R2) z, z = P6/20 + 1.
    // Without a fixed circle both terms turn alike and the pen distance alone is left.
    const Case cases[] = {{40, 30, -30, 0, 70},    {40, 30, -30, 20, 140}, {-50, -30, 30, 0, 80},
                          {10, 15, -15, 100, 150}, {0, 30, 50, 0, 50},     {0, -70, 90, 10, 135}};
    for (const Case &c : cases) {
        Session s;
        generate(s, {.p1 = c.p1, .p2 = c.p2, .p3 = c.p3, .p6 = c.p6});
        const Picture &p = s.ResultBitmap;
        int black = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (p.pixel(x, y) == raster::kBlack) {
                    ++black;
                    // The curve is centred at (W/2, W/2) = (300, 300). Every black pixel must lie
                    // within 2 pixels of the expected radius.
                    ASSERT_NEAR(std::hypot(x - 300, y - 300), c.radius, 2) << x << "," << y;
                }
        // A full circle has about 6.28 r pixels on its rim, so more than 4 r requires most of it
        // to be drawn.
        EXPECT_GT(black, 4 * c.radius) << "the whole circle is drawn";
        EXPECT_EQ(s.grid.cells.Top, 2) << "inside and outside";
    }
}

TEST(SpirographTest, AbortStopsBeforeTheRegionsAreLabelled)
{
    Session s;
    // Top starts at 9, so the 0 checked afterwards comes from the generator resetting the list.
    s.grid.cells.Top = 9;
    // The only chance to abort is the start; the curve loop polls after its first point.
    s.run->onProcessEvents = [&] { s.run->requestAbort(); };
    generate(s, {});
    EXPECT_EQ(s.grid.cells.Top, 0) << "the one point written";
    // Entry 0 holds the single curve point, and it must lie on the canvas.
    EXPECT_TRUE(s.ResultBitmap.contains(s.grid.cells.X[0], s.grid.cells.Y[0]));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            ASSERT_EQ(s.ResultBitmap.pixel(x, y), raster::kWhite) << "a single point draws no line";
}

TEST(SpirographTest, RangeEndsDrawAndLabel)
{
    // Sweeps 2 × 3 × 2 × 3 × 2 = 72 curves on a 300-pixel canvas.
    for (int p1 : {-100, 100})
        for (int p2 : {-100, 1, 100})
            for (int p3 : {-100, 100})
                for (auto [p4, p5] : {std::pair{0, 10}, std::pair{100, 10}, std::pair{100, 100}})
                    for (int p6 : {0, 100}) {
                        const Curve c{.W = 300, .p1 = p1, .p2 = p2, .p3 = p3, .p4 = p4, .p5 = p5, .p6 = p6};
                        Session s;
                        generate(s, c);
                        const Picture &p = s.ResultBitmap;
                        EXPECT_GE(s.grid.cells.Top, 1);
                        // Every seed must sit on a region pixel, never on the black curve.
                        for (int k = 1; k <= s.grid.cells.Top; ++k)
                            ASSERT_NE(p.pixel(s.grid.cells.X[size_t(k)], s.grid.cells.Y[size_t(k)]),
                                      raster::kBlack);
                        if (p4 == 0) {
                            EXPECT_EQ(s.grid.cells.Top, 1) << "a single point encloses nothing";
                        }
                        if (p4 == 100 && p5 == 100) { // more curve points than the classic list holds
                            // The cell list must have grown past this many entries to hold all the
                            // curve points.
                            EXPECT_GT(s.grid.cells.X.size(), size_t(250'001));
                        }
                    }
}

class SpirographMosaicTest : public SessionTest
{
};

TEST_F(SpirographMosaicTest, RegionsOfTheCurveAreMatchedToThePicture)
{
    geometry::applyGeometrySetup(session, 8);
    set("NoRim", 0);
    set("SpinEdit5", 40);
    const Rgb colour{90, 200, 60};
    // A one-colour source means every matched region should take that colour.
    loadSource(Picture(300, 300, colour));
    render();
    const Picture &p = session.ResultBitmap;
    ASSERT_FALSE(p.isEmpty());
    EXPECT_GT(session.grid.cells.Top, 20);
    // The centre of the curve is a region of its own and takes the picture's colour.
    EXPECT_EQ(p.pixel(p.width() / 2, p.height() / 2), colour);
    int same = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            same += p.pixel(x, y) == colour;
    // More than half of all pixels must match, so the regions and not just a few seeds were
    // painted.
    EXPECT_GT(same, p.width() * p.height() / 2);
}

} // namespace
} // namespace tg::test
