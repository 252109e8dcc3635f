/*
 * Tests the twirling spiral generator (setup 2). A Spiral value collects the canvas side, the P1
 * twist, the arm count, the steps, the centre offsets, the size of the earlier result picture and
 * the pattern-colour flag. generate writes these into the grid, the result picture and the
 * controls, then runs the generator. Helpers read the step count K back from cells.Top and measure
 * node angles about the shifted centre. The tests cover ring radii and arm spacing, drawn ring
 * sides, reach to the farthest corner, fills and the colour count, an abort from the gauge
 * callback, range ends, and a one-colour mosaic through the session fixture.
 */
#include "../pipeline/SessionFixture.h"
#include "core/CoreSession.h"
#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace tg::test {
namespace {

using Session = core::CoreSession;
using raster::Rgb;

// The defaults give a centred 400-pixel canvas with 25 arms and 20 steps; each test overrides
// fields by designated initialisers.
struct Spiral
{
    int W = 400;
    int p1 = 0, arms = 25, steps = 20;
    int offsetX = 0, offsetY = 0;
    int before = 400; ///< side of the square result picture the generator finds
    bool patternColours = false;
};

// The node table is always prepared for 21 nodes, whatever the step count. Afterwards the
// generator reports the step count itself in NodeCountX. The result picture is replaced by one of
// side `before` before the run.
void generate(Session &s, const Spiral &c)
{
    geometry::applyGeometrySetup(s, 2);
    auto &g = s.grid;
    g.CanvasWidth = g.CanvasHeight = c.W;
    g.NodeCountX = g.NodeCountY = 21;
    g.CentreOffsetX = c.offsetX;
    g.CentreOffsetY = c.offsetY;
    g.prepareNodes(21);
    s.ResultBitmap = raster::Picture(c.before, c.before);
    s.controls.setValueSilently(QStringLiteral("TrackBarP1"), c.p1);
    s.controls.setValueSilently(QStringLiteral("TrackBarP2"), c.arms);
    s.controls.setValueSilently(QStringLiteral("TrackBarP5"), c.steps);
    s.controls.setValueSilently(QStringLiteral("PatternColors"), c.patternColours);
    geometry::twirlingSpiral(s);
}

// The steps K, read back from the cells: A - 2 cells per step from step 2 on.
int stepsOf(const Session &s, const Spiral &c)
{
    // The cell count is (A - 2)(K - 1), so K is cell count / (A - 2) + 1 by integer division. For
    // example, with 25 arms and Top = 437, K = 437/23 + 1 = 20.
    return s.grid.cells.Top / (c.arms - 2) + 1;
}

double angleOf(const Session &s, const Spiral &c, int j, int i)
{
    // The Y offset is subtracted, so a positive offsetY moves the centre up the picture.
    const double cx = c.W / 2.0 + c.offsetX, cy = c.W / 2.0 - c.offsetY;
    // The first index is the ring (step) and the second is the arm. atan2 takes the x difference
    // first, so the angle is measured from the Y axis; only differences between angles are
    // compared.
    return std::atan2(s.grid.NodeX(j, i) - cx, s.grid.NodeY(j, i) - cy);
}

// Angle difference folded into (-pi, pi].
double turn(double a, double b)
{
    // std::remainder rounds the quotient to the nearest integer, so a difference of 350 degrees
    // comes back as -10 degrees.
    return std::remainder(a - b, 2 * std::numbers::pi);
}

TEST(TwirlingSpiralTest, ArmsAreEvenlySpacedAndTwistByP1OverAThousandPerStep)
{
    for (int p1 : {0, 37, -100})
        for (int arms : {5, 25, 100}) {
            const Spiral c{.p1 = p1, .arms = arms};
            Session s;
            generate(s, c);
            const int K = stepsOf(s, c);
            // This is an ASSERT because the loops below index nodes up to K.
            ASSERT_EQ(s.grid.cells.Top, (arms - 2) * (K - 1)) << "A - 2 cells per step";
            // The node table was prepared for 21 nodes, but the generator reports the 20 steps.
            EXPECT_EQ(s.grid.NodeCountX, 20);
            // Only A - 2 arms are distinct, and they share the full circle. With 5 arms the
            // spacing is 2pi/3.
            const double spacing = 2 * std::numbers::pi / (arms - 2);
            for (int j = 1; j <= K; ++j) {
                for (int i = 0; i < arms; ++i) {
                    // The literals 200 and 20 match the default canvas and steps: ring j lies
                    // (W/2)·j/steps = 10·j pixels from the centre.
                    const double radius = 200.0 * j / 20;
                    EXPECT_NEAR(std::hypot(s.grid.NodeX(j, i) - 200, s.grid.NodeY(j, i) - 200), radius, 1e-3);
                    if (i > 0) {
                        EXPECT_NEAR(turn(angleOf(s, c, j, i), angleOf(s, c, j, i - 1)), spacing, 1e-4);
                    }
                    if (j > 1) {
                        // Each step outward turns an arm by P1/1000 radians; P1 = 37 gives 0.037.
                        EXPECT_NEAR(turn(angleOf(s, c, j, i), angleOf(s, c, j - 1, i)), p1 / 1000.0, 1e-4);
                    }
                }
                // The last two arms lie on the first two, which closes every ring.
                EXPECT_NEAR(s.grid.NodeX(j, arms - 2), s.grid.NodeX(j, 0), 1e-3);
                EXPECT_NEAR(s.grid.NodeY(j, arms - 1), s.grid.NodeY(j, 1), 1e-3);
            }
        }
}

TEST(TwirlingSpiralTest, StraightArmsDrawRingsAsRegularPolygons)
{
    // With P1 = 0 and 8 arms there are 6 distinct straight arms, so each ring is a hexagon.
    const Spiral c{.p1 = 0, .arms = 8};
    Session s;
    generate(s, c);
    const int K = stepsOf(s, c);
    const raster::Picture &p = s.ResultBitmap;
    // Only the rings up to 9 are checked, at most 90 pixels from the centre, so the side midpoints
    // stay well inside the 400-pixel picture.
    for (int j = 2; j <= std::min(K, 9); ++j)
        for (int i = 1; i < 7; ++i) {
            // Midpoints of the ring's sides are on the drawn chords, between them lies the cell.
            const double mx = (s.grid.NodeX(j, i) + s.grid.NodeX(j, i + 1)) / 2;
            const double my = (s.grid.NodeY(j, i) + s.grid.NodeY(j, i + 1)) / 2;
            bool black = false;
            // A 3 × 3 neighbourhood of the rounded midpoint allows for how the line was
            // rasterised.
            for (int d = -1; d <= 1 && !black; ++d)
                for (int e = -1; e <= 1 && !black; ++e)
                    black = p.pixel(int(std::lround(mx)) + d, int(std::lround(my)) + e) == raster::kBlack;
            EXPECT_TRUE(black) << "ring " << j << " side " << i;
        }
}

TEST(TwirlingSpiralTest, StepsReachTheFarthestCornerOfTheShiftedCentre)
{
    const Spiral cases[] = {
        {.steps = 20},
        {.steps = 5, .offsetX = 100, .offsetY = 0},
        {.steps = 50, .offsetX = -400, .offsetY = 400},
        {.W = 420, .steps = 33, .offsetX = 17, .offsetY = -90, .before = 300},
    };
    for (const Spiral &c : cases) {
        Session s;
        generate(s, c);
        const int K = stepsOf(s, c);
        const double cx = c.W / 2.0 + c.offsetX, cy = c.W / 2.0 - c.offsetY;
        // This is the distance to the farthest canvas corner. For offset (100, 0) on W = 400: cx =
        // 300 and cy = 200, so hypot(300, 200) ≈ 360.6.
        const double farthest = std::hypot(std::max(cx, c.W - cx), std::max(cy, c.W - cy));
        // The outermost ring lies at (W/2)·K/steps. The allowance W/4/steps is half a step: with W
        // = 400 and 5 steps, the step is 40 and the allowance is 20.
        const double outer = (c.W / 2.0) * K / c.steps;
        // K is rounded: the outermost ring may fall short by up to half a step.
        EXPECT_GE(outer, farthest - c.W / 4.0 / c.steps) << "offsets " << c.offsetX << "," << c.offsetY;
        // Cell 0 is seeded at the rounded centre.
        EXPECT_EQ(s.grid.cells.X[0], std::lround(cx));
        EXPECT_EQ(s.grid.cells.Y[0], std::lround(cy));
    }
}

TEST(TwirlingSpiralTest, PatternColoursFillEveryCellAndAlwaysTheOutside)
{
    for (bool pattern : {false, true}) {
        const Spiral c{.W = 400, .p1 = 30, .arms = 12, .steps = 10, .patternColours = pattern};
        Session s;
        // Colorspin is set before the run, so it is in place when the pattern fills are made.
        s.controls.setValueSilently(QStringLiteral("Colorspin"), 4);
        generate(s, c);
        const raster::Picture &p = s.ResultBitmap;
        // The corner lies outside the spiral and takes a pattern colour either way.
        EXPECT_NE(p.pixel(0, 0), raster::kWhite);
        EXPECT_NE(p.pixel(0, 0), raster::kBlack);
        for (int k = 0; k <= s.grid.cells.Top; ++k) {
            const int x = s.grid.cells.X[size_t(k)], y = s.grid.cells.Y[size_t(k)];
            if (!p.contains(x, y))
                continue; // an outer cell whose seed lies beyond the canvas edge
            const Rgb seed = p.pixel(x, y);
            EXPECT_NE(seed, raster::kBlack) << "seed " << k;
            // A seed stays white exactly when pattern colours are off.
            EXPECT_EQ(seed != raster::kWhite, pattern) << "seed " << k;
        }
        // One colour per fill: the counter-coded scheme counts them, the outside last.
        EXPECT_EQ(s.ColourCounter, pattern ? s.grid.cells.Top + 2 : 1);
    }
}

TEST(TwirlingSpiralTest, AbortKeepsTheCellsRecordedSoFarAndSkipsTheFills)
{
    for (int stopAt : {1, 7, 40}) {
        Session s;
        s.PictureLoaded = true; // the gauge follows the cells only while a picture is loaded
        // The callback requests the abort as the gauge reaches stopAt. Afterwards cells.Top equals
        // that position, so the cells recorded up to it are kept.
        s.run->onGauge = [&](int position) {
            if (position == stopAt)
                s.run->requestAbort();
        };
        generate(s, {.arms = 10, .patternColours = true});
        EXPECT_EQ(s.grid.cells.Top, stopAt);
        // Pattern colours are on, yet the corner stays white, because after an abort no fill is
        // made.
        EXPECT_EQ(s.ResultBitmap.pixel(0, 0), raster::kWhite) << "no fill after an abort";
    }
}

TEST(TwirlingSpiralTest, RangeEndsAndFarCentresMakeTheirSpiral)
{
    // All 16 combinations of the extreme P1, arm count and step values, each centred or pushed far
    // off the canvas.
    for (int p1 : {-100, 100})
        for (int arms : {5, 100})
            for (int steps : {5, 50})
                for (auto [ox, oy] : {std::pair{0, 0}, std::pair{400, -400}}) {
                    const Spiral c{.p1 = p1,
                                   .arms = arms,
                                   .steps = steps,
                                   .offsetX = ox,
                                   .offsetY = oy,
                                   .patternColours = true};
                    Session s;
                    generate(s, c);
                    const int K = stepsOf(s, c);
                    EXPECT_EQ(s.grid.cells.Top, (arms - 2) * (K - 1));
                    // The reported node count follows the steps, including 50, which is beyond the
                    // 21 rows prepared.
                    EXPECT_EQ(s.grid.NodeCountX, steps);
                }
    // A centre far off a small picture needs more steps than the classic node table has rows.
    Session s;
    // Each step here is W/2/steps = 1 pixel wide, and the centre lies 300 pixels beyond the canvas
    // on both axes, so the rings must number in the hundreds to reach the farthest corner.
    const Spiral far{.W = 100, .arms = 5, .steps = 50, .offsetX = 300, .offsetY = 300, .before = 100};
    generate(s, far);
    const int K = stepsOf(s, far);
    EXPECT_GT(K, 500);
    // The node table has grown past the K rings, far beyond the 21 nodes prepared.
    EXPECT_GT(s.grid.NodeX.side(), K);
}

// The fixture provides session, set, loadSource, render and countColour.
class TwirlingSpiralMosaicTest : public SessionTest
{
};

TEST_F(TwirlingSpiralMosaicTest, AOneColourPictureGivesOneColourCells)
{
    geometry::applyGeometrySetup(session, 2);
    set("NoRim", 0);
    set("SpinEdit5", 40);
    const Rgb colour{30, 140, 220};
    loadSource(raster::Picture(300, 200, colour));
    render();
    const raster::Picture &p = session.ResultBitmap;
    ASSERT_FALSE(p.isEmpty());
    // The node count is read back after the render, as the generator reports it.
    EXPECT_EQ(session.grid.NodeCountX, 20);
    EXPECT_GT(session.grid.cells.Top, 100);
    const int same = countColour(p, colour);
    // More than nine tenths of the pixels must keep the source colour, which leaves room for the
    // cell lines.
    EXPECT_GT(same, p.width() * p.height() * 9 / 10);
}

} // namespace
} // namespace tg::test
