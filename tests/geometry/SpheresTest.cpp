#include "../pipeline/SessionFixture.h"
#include "core/CoreSession.h"
#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/SourcePicture.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace tg::test {
namespace {

using Session = core::CoreSession;
using raster::Rgb;

struct Sliders
{
    int p1, p2, p3, p4;
};

// The grid state the grid phase leaves: a square canvas of the given width.
void prepare(Session &s, int code, int width, int cellSize, Sliders p)
{
    geometry::applyGeometrySetup(s, code);
    s.grid.CanvasWidth = s.grid.CanvasHeight = width;
    s.grid.CellSize = uint8_t(cellSize);
    int k = 0;
    for (int v : {p.p1, p.p2, p.p3, p.p4})
        s.controls.setValueSilently(QStringLiteral("TrackBarP%1").arg(++k), v);
    s.randomSeed = 5;
    s.random.seed(5);
}

void generate(Session &s)
{
    if (s.grid.GeometryType == 6)
        geometry::spheres(s);
    else
        geometry::simpleSpheres(s);
}

int smallestRadius(int width, int p1)
{
    return roundEven(width * (p1 / 20.0) / 500) + 4;
}

QString coverageCaption(const Session &s)
{
    double covered = 0;
    for (int k = 1; k <= s.grid.cells.Top; ++k)
        covered += std::numbers::pi * s.grid.cells.R[size_t(k)] * s.grid.cells.R[size_t(k)];
    const double area = double(s.grid.CanvasWidth) * s.grid.CanvasHeight;
    return QStringLiteral("%1 = %2%")
        .arg(s.texts.message(41))
        .arg(area > 0 ? roundEven(100 * covered / area) : 0);
}

TEST(SpheresTest, WithoutToleranceNoTestPointOfAnAcceptedCircleTouchesAnEarlierDisc)
{
    // Replays the placements: each circle was last tested one pixel outside its accepted radius,
    // and with P2 = 0 none of those test points may lie on a disc placed before it or off the canvas.
    for (int p4 : {0, 40, 100}) {
        Session s;
        prepare(s, 6, 200, 10, {10, 0, 60, p4});
        geometry::spheres(s);
        const auto &cells = s.grid.cells;
        ASSERT_GT(cells.Top, 50) << "P4 " << p4;

        raster::Picture occupied(200, 200, raster::kWhite);
        raster::Canvas discs(occupied);
        discs.setBrush(Rgb{90, 90, 200});
        const int samples = roundEven(p4 / 10.0 + 4);
        for (int k = 1; k <= cells.Top; ++k) {
            const int cx = cells.X[size_t(k)], cy = cells.Y[size_t(k)], r = cells.R[size_t(k)];
            const int tested = r + 1;
            for (int i = 0; i < samples; ++i) {
                const double alpha = i * (2 * std::numbers::pi / (p4 / 10.0 + 4));
                const int x = roundEven(cx + tested * std::sin(alpha));
                const int y = roundEven(cy + tested * std::cos(alpha));
                ASSERT_TRUE(occupied.contains(x, y) && occupied.pixel(x, y) == raster::kWhite)
                    << "P4 " << p4 << " circle " << k << " test point " << x << "," << y;
            }
            discs.ellipse(cx - r, cy - r, cx + r, cy + r);
        }
    }
}

TEST(SpheresTest, CirclesStayOnTheCanvasAndTheLabelShowsTheirCoverage)
{
    struct Case
    {
        int code, width, cellSize;
        Sliders p;
    };
    const Case cases[] = {
        {6, 200, 10, {10, 0, 60, 40}}, {6, 300, 20, {100, 30, 100, 0}},  {6, 240, 8, {0, 0, 0, 100}},
        {7, 200, 10, {20, 0, 60, 0}},  {7, 300, 20, {100, 100, 100, 0}}, {7, 240, 8, {0, 50, 0, 0}},
    };
    for (const Case &c : cases) {
        Session s;
        prepare(s, c.code, c.width, c.cellSize, c.p);
        generate(s);
        const int rmin = smallestRadius(c.width, c.p.p1);
        const auto &cells = s.grid.cells;
        ASSERT_GT(cells.Top, 0) << "code " << c.code << " width " << c.width;
        for (int k = 1; k <= cells.Top; ++k) {
            const int x = cells.X[size_t(k)], y = cells.Y[size_t(k)], r = cells.R[size_t(k)];
            ASSERT_TRUE(x >= rmin && y >= rmin && x < c.width - rmin && y < c.width - rmin)
                << "code " << c.code << " circle " << k << " at " << x << "," << y;
            // A sphere is accepted one below its last tested radius, which is never below rmin.
            ASSERT_GE(r, c.code == 6 ? rmin - 1 : rmin) << "code " << c.code << " circle " << k;
            if (c.code == 6 && c.p.p2 == 0) { // none of its test points was off the canvas
                ASSERT_TRUE(x - r - 1 >= 0 && y - r - 1 >= 0 && x + r + 1 < c.width && y + r + 1 < c.width)
                    << "circle " << k << " at " << x << "," << y << " radius " << r;
            }
        }
        EXPECT_EQ(s.controls.at(QStringLiteral("LabelP2")).caption, coverageCaption(s));
    }
}

TEST(SpheresTest, FullToleranceAcceptsEveryTrial)
{
    // Tolerance 10 is more than the 4..10 test points of P4 <= 60: no trial can fail.
    Session s;
    prepare(s, 6, 150, 10, {10, 100, 60, 60});
    geometry::spheres(s);
    EXPECT_EQ(s.grid.cells.Top, roundEven(4.0 * 150 * 150 / 100));
}

TEST(SimpleSpheresTest, CountAndRadiiFollowDensityAndSpread)
{
    struct Case
    {
        Sliders p;
        int count, rmin, rmax;
    };
    // 200 x 200 canvas. P1 20: rmin 4; P1 100: rmin 6. Count = Round(W H density / rmin^2).
    const Case cases[] = {
        {{20, 0, 0, 0}, 909, 4, 4},       // no spread: every radius is rmin
        {{20, 0, 60, 0}, 432, 4, 11},     // up to Round(2.7 rmin)
        {{20, 0, 100, 0}, 114, 4, 16},    // up to Round(3.9 rmin)
        {{100, 100, 100, 0}, 556, 6, 23}, // density (P2 + 10) / 220 = 0.5
    };
    for (const Case &c : cases) {
        Session s;
        prepare(s, 7, 200, 10, c.p);
        geometry::simpleSpheres(s);
        const auto &cells = s.grid.cells;
        ASSERT_EQ(cells.Top, c.count) << "P1 " << c.p.p1 << " P3 " << c.p.p3;
        int lowest = 1000, highest = 0;
        for (int k = 1; k <= cells.Top; ++k) {
            lowest = std::min(lowest, cells.R[size_t(k)]);
            highest = std::max(highest, cells.R[size_t(k)]);
        }
        EXPECT_EQ(lowest, c.rmin) << "P3 " << c.p.p3;
        EXPECT_LE(highest, c.rmax) << "P3 " << c.p.p3;
        // The radii do spread over most of their range.
        EXPECT_GE(highest, c.rmin + (c.rmax - c.rmin) * 3 / 4) << "P3 " << c.p.p3;
    }
}

TEST(SimpleSpheresTest, PatternColoursUseAPenOfWidthThreeOtherwiseBlackOutlines)
{
    for (bool patternColours : {false, true}) {
        Session s;
        prepare(s, 7, 200, 10, {20, 0, 60, 0});
        s.controls.setValueSilently(QStringLiteral("PatternColors"), patternColours ? 1 : 0);
        geometry::simpleSpheres(s);
        const auto &cells = s.grid.cells;
        // The last circle lies on top of all others.
        const int cx = cells.X[size_t(cells.Top)], cy = cells.Y[size_t(cells.Top)],
                  r = cells.R[size_t(cells.Top)];
        const raster::Picture &p = s.ResultBitmap;
        if (patternColours) {
            const Rgb fill = p.pixel(cx, cy);
            EXPECT_NE(fill, raster::kWhite);
            // The wide pen reaches one pixel beyond the disc's box on every side.
            for (auto [x, y] : {std::pair{cx + r, cy}, {cx - r - 1, cy}, {cx, cy + r}, {cx, cy - r - 1}})
                EXPECT_EQ(p.pixel(x, y), fill) << x << "," << y;
        } else {
            EXPECT_EQ(p.pixel(cx, cy), raster::kWhite);
            for (auto [x, y] : {std::pair{cx + r - 1, cy}, {cx - r, cy}, {cx, cy + r - 1}, {cx, cy - r}})
                EXPECT_EQ(p.pixel(x, y), raster::kBlack) << x << "," << y;
        }
    }
}

TEST(SpheresTest, GlassPatchNeedsPatternColours)
{
    for (int code : {6, 7}) {
        auto run = [&](bool patternColours, bool glass) {
            Session s;
            prepare(s, code, 160, 10, {10, 0, 60, 40});
            EXPECT_TRUE(pipeline::loadDefaultGlass(s).isOk());
            s.controls.setValueSilently(QStringLiteral("PatternColors"), patternColours ? 1 : 0);
            s.controls.setValueSilently(QStringLiteral("GlassFX"), glass ? 1 : 0);
            generate(s);
            return s.ResultBitmap;
        };
        EXPECT_EQ(run(false, true), run(false, false)) << "code " << code;
        EXPECT_NE(run(true, true), run(true, false)) << "code " << code;
    }
}

TEST(SpheresTest, AbortKeepsTheCirclesRecordedSoFar)
{
    for (int code : {6, 7}) {
        // A full run tells how many circles there were after each trial.
        std::vector<int> topAfter{0};
        {
            Session s;
            prepare(s, code, 200, 10, {10, 0, 60, 40});
            s.run->onGauge = [&](int) { topAfter.push_back(s.grid.cells.Top); };
            generate(s);
        }
        for (int stopAfter : {0, 1, 7, 60}) {
            Session s;
            prepare(s, code, 200, 10, {10, 0, 60, 40});
            const QString caption = s.controls.at(QStringLiteral("LabelP2")).caption;
            int calls = 0; // the first chance to react comes before the first trial
            s.run->onProcessEvents = [&] {
                if (calls++ == stopAfter)
                    s.run->requestAbort();
            };
            generate(s);
            // A sphere trial stops in its shrink loop; a simple sphere is recorded before the poll.
            const int expected = code == 6 ? topAfter[size_t(stopAfter)] : stopAfter + 1;
            EXPECT_EQ(s.grid.cells.Top, expected) << "code " << code << " stopped after " << stopAfter;
            EXPECT_EQ(s.controls.at(QStringLiteral("LabelP2")).caption, caption)
                << "no coverage after an abort";
        }
    }
}

TEST(SpheresTest, DegenerateCanvasesFinish)
{
    struct Case
    {
        int code, width, cellSize;
        Sliders p;
    };
    const Case cases[] = {
        {6, 8, 5, {100, 0, 100, 100}}, // narrower than 2 rmin: every centre is (rmin, rmin)
        {7, 8, 5, {100, 100, 0, 0}},   {6, 0, 20, {10, 0, 60, 40}},  // no canvas yet
        {7, 0, 20, {20, 0, 60, 0}},    {6, 100, 0, {10, 0, 60, 40}}, // no cell size yet: no trials
    };
    for (const Case &c : cases) {
        Session s;
        prepare(s, c.code, c.width, c.cellSize, c.p);
        generate(s);
        const int rmin = smallestRadius(c.width, c.p.p1);
        for (int k = 1; k <= s.grid.cells.Top; ++k) {
            if (c.width <= 2 * rmin) {
                EXPECT_EQ(s.grid.cells.X[size_t(k)], rmin);
                EXPECT_EQ(s.grid.cells.Y[size_t(k)], rmin);
            }
            EXPECT_GE(s.grid.cells.R[size_t(k)], 3);
        }
        if (c.width == 0 || c.cellSize == 0) {
            EXPECT_EQ(s.grid.cells.Top, 0);
            EXPECT_EQ(s.controls.at(QStringLiteral("LabelP2")).caption, s.texts.message(41) + " = 0%");
        }
    }
}

class SpheresMosaicTest : public SessionTest
{
};

TEST_F(SpheresMosaicTest, OneColourSourceGivesEveryDiscThatColour)
{
    const Rgb colour{200, 30, 90}; // no dark random marker can be this colour
    for (int code : {6, 7}) {
        geometry::applyGeometrySetup(session, code);
        set("NoRim", 0);
        session.randomSeed = 9;
        session.random.seed(9);
        loadSource(raster::Picture(64, 48, colour));
        render();
        const raster::Picture &result = session.ResultBitmap;
        const auto &cells = session.grid.cells;
        ASSERT_GT(cells.Top, 100) << "code " << code;
        EXPECT_GT(expectSeedsHaveColour(session, colour, "code " + std::to_string(code) + " disc"),
                  cells.Top / 2);
        if (code == 6) { // spheres keep off the edges; the space between the discs stays white
            EXPECT_EQ(result.pixel(0, 0), raster::kWhite);
        }
    }
}

TEST_F(SpheresMosaicTest, MatchingDrawsTheDiscsWithThePenTheGeneratorLeft)
{
    // Spheres leave the line width on the picture's pen, simple spheres with pattern colours a pen of 3.
    const Rgb colour{200, 30, 90};
    auto colouredPixels = [&](int code, int lineWidth, bool patternColours) {
        geometry::applyGeometrySetup(session, code);
        set("NoRim", 0);
        set("LineSpin", lineWidth);
        session.randomSeed = 9;
        session.reseedCount = 0;
        session.random.seed(9);
        loadSource(raster::Picture(64, 48, colour));
        set("PatternColors", patternColours);
        render();
        return countColour(session.ResultBitmap, colour);
    };
    const int thin = colouredPixels(6, 1, false);
    const int wide = colouredPixels(6, 9, false);
    EXPECT_GT(wide, thin); // the wider pen draws every disc's rim further out
    EXPECT_EQ(colouredPixels(7, 1, true), colouredPixels(7, 9, true));
    EXPECT_NE(colouredPixels(7, 1, true), colouredPixels(7, 1, false));
}

} // namespace
} // namespace tg::test
