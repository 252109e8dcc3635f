#include "../pipeline/SessionFixture.h"
#include "core/CoreSession.h"
#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <numbers>

namespace tg::test {
namespace {

using Session = core::CoreSession;
using raster::Rgb;

struct Rings
{
    int W = 300;
    int p1 = 20, p2 = 0, p5 = 0;
    int offsetX = 0, offsetY = 0;
    bool keepShape = false;
    bool patternColours = false;
};

void generate(Session &s, const Rings &c)
{
    geometry::applyGeometrySetup(s, 1);
    auto &g = s.grid;
    g.CanvasWidth = g.CanvasHeight = c.W;
    g.CentreOffsetX = c.offsetX;
    g.CentreOffsetY = c.offsetY;
    s.controls.setValueSilently(QStringLiteral("TrackBarP1"), c.p1);
    s.controls.setValueSilently(QStringLiteral("TrackBarP2"), c.p2);
    s.controls.setValueSilently(QStringLiteral("TrackBarP5"), c.p5);
    s.controls.setValueSilently(QStringLiteral("KeepShape"), c.keepShape);
    s.controls.setValueSilently(QStringLiteral("PatternColors"), c.patternColours);
    geometry::circular(s);
}

struct Centre
{
    double x, y;
};

Centre centreOf(const Rings &c)
{
    return {c.W / 2.0 + c.offsetX, c.W / 2.0 - c.offsetY};
}

// Segments per ring, the ring told by the seed's distance from the centre. A seed (the middle of
// the corners' bounding box) sits a little inside the ring's middle line, by more the wider the
// segment, so this holds for segments of up to about 30 degrees.
std::map<int, int> segmentsPerRing(const Session &s, const Rings &c)
{
    const double t = c.p1 / 10.0 + 2, u = 3 * t;
    const Centre m = centreOf(c);
    std::map<int, int> rings;
    for (int k = 1; k <= s.grid.cells.Top; ++k) {
        const double d = std::hypot(s.grid.cells.X[size_t(k)] - m.x, s.grid.cells.Y[size_t(k)] - m.y);
        ++rings[std::max(0, int(std::lround((d - t) / u - 0.5)))];
    }
    return rings;
}

TEST(CircularTest, WithoutGrowthEveryRingHasRSegmentsAndTheRingsReachTheFarthestCorner)
{
    const Rings cases[] = {
        {.W = 300, .p1 = 20},
        {.W = 600, .p1 = 60},
        {.W = 300, .p1 = 0, .offsetX = 40, .offsetY = -25},
        {.W = 240, .p1 = 55, .offsetX = -240, .offsetY = 240},
    };
    for (const Rings &c : cases) {
        Session s;
        generate(s, c);
        const std::map<int, int> rings = segmentsPerRing(s, c);
        const int R = int(rings.size()) - 1;
        ASSERT_GT(R, 2) << "W " << c.W << " P1 " << c.p1;
        for (auto [ring, n] : rings)
            EXPECT_EQ(n, R) << "ring " << ring << ", W " << c.W << " P1 " << c.p1;
        EXPECT_EQ(s.grid.cells.Top, R * (R + 1));

        const double t = c.p1 / 10.0 + 2, u = 3 * t;
        const Centre m = centreOf(c);
        const double farthest = std::hypot(std::max(m.x, c.W - m.x), std::max(m.y, c.W - m.y));
        EXPECT_GE(t + (R + 1) * u, farthest - u / 2) << "the last ring reaches the farthest corner";
        EXPECT_EQ(s.ResultBitmap.width(), c.W);
        EXPECT_EQ(s.ResultBitmap.height(), c.W);
    }
}

TEST(CircularTest, GrowthStartsWithSixSegmentsAndKeepShapeKeepsOuterSegmentsSquare)
{
    const Rings growing{.W = 600, .p1 = 20, .p5 = 30};
    Session g;
    generate(g, growing);
    const std::map<int, int> grow = segmentsPerRing(g, growing);
    EXPECT_EQ(grow.begin()->second, 6);
    int previous = 0;
    for (auto [ring, n] : grow) {
        EXPECT_GE(n, previous) << "ring " << ring;
        EXPECT_LE(n, int(grow.size()) - 1) << "ring " << ring;
        previous = n;
    }

    const double u = 3 * (20 / 10.0 + 2);
    for (bool keep : {false, true}) {
        const Rings c{.W = 600, .p1 = 20, .keepShape = keep};
        Session s;
        generate(s, c);
        const std::map<int, int> rings = segmentsPerRing(s, c);
        const int R = int(rings.size()) - 1;
        for (auto [ring, n] : rings) {
            if (ring < R / 3)
                continue;
            const double middle = 4 + (ring + 0.5) * u;
            const double lengthOverWidth = 2 * std::numbers::pi * middle / n / u;
            if (keep) {
                EXPECT_GT(lengthOverWidth, 0.9) << "ring " << ring;
                EXPECT_LT(lengthOverWidth, 1.25) << "ring " << ring;
            } else if (ring == R) {
                EXPECT_GT(lengthOverWidth, 3) << "without keep shape the outer segments stretch";
            }
        }
    }
}

// True when a black pixel lies within one pixel of (x, y).
bool lineNear(const raster::Picture &p, double x, double y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (p.pixel(int(std::lround(x)) + dx, int(std::lround(y)) + dy) == raster::kBlack)
                return true;
    return false;
}

TEST(CircularTest, EvenRingsTurnByOneSegmentOrOneAndAHalf)
{
    // 400 pixels with the widest rings: 9 rings of 8 segments, 36 pixels wide. The even rings turn
    // by P2/200 + 1 segments: P2 = 0 lines the radial edges up, P2 = 100 lays the rings like bricks.
    for (auto [p2, turn] : {std::pair{0, 0.0}, std::pair{100, 0.5}}) {
        const Rings c{.W = 400, .p1 = 100, .p2 = p2};
        Session s;
        generate(s, c);
        ASSERT_EQ(s.grid.cells.Top, 8 * 9);
        const double da = 2 * std::numbers::pi / 8, v = std::cos(da / 2);
        const double mid1 = 12 * v + 1.5 * 36, mid2 = 12 * v + 2.5 * 36;
        const auto edge = [&](double radius, double a) {
            return lineNear(s.ResultBitmap, 200 + radius * std::sin(a), 200 + radius * std::cos(a));
        };
        // Segments go round from straight down towards the right: ring 0 (even) starts turned,
        // ring 1 (odd) at angle 0.
        const auto angleOf = [&](int entry) {
            return std::atan2(s.grid.cells.X[size_t(entry)] - 200.0, s.grid.cells.Y[size_t(entry)] - 200.0);
        };
        EXPECT_GT(angleOf(1), (1 + turn) * da);
        EXPECT_LT(angleOf(1), (2 + turn) * da);
        EXPECT_GT(angleOf(9), 0);
        EXPECT_LT(angleOf(9), da);
        for (int k = 0; k < 8; ++k) {
            // Ring 1 is odd and starts at angle 0.
            EXPECT_TRUE(edge(mid1, k * da));
            EXPECT_FALSE(edge(mid1, (k + 0.5) * da));
            EXPECT_TRUE(edge(mid2, (k + turn) * da)) << "P2 " << p2 << " edge " << k;
            EXPECT_FALSE(edge(mid2, (k + turn + 0.5) * da)) << "P2 " << p2 << " edge " << k;
        }
    }
}

TEST(CircularTest, EntryZeroIsTheRoundedShiftedCentre)
{
    struct Case
    {
        int W, offsetX, offsetY, x, y;
    };
    // Halves round to even.
    const Case cases[] = {{301, 0, 0, 150, 150}, {301, 1, -2, 152, 152}, {300, -20, 35, 130, 115}};
    for (const Case &c : cases) {
        Session s;
        s.grid.cells.X[0] = s.grid.cells.Y[0] = -7;
        generate(s, {.W = c.W, .offsetX = c.offsetX, .offsetY = c.offsetY});
        EXPECT_EQ(s.grid.cells.X[0], c.x);
        EXPECT_EQ(s.grid.cells.Y[0], c.y);
    }
}

TEST(CircularTest, PatternColoursLeaveNoWhiteAndEverySeedOnAColour)
{
    const Rings cases[] = {
        {.W = 300, .p1 = 60, .patternColours = true},
        {.W = 320, .p1 = 60, .p2 = 10, .p5 = 20, .offsetX = 30, .keepShape = true, .patternColours = true},
    };
    for (int scheme : {2, 4})
        for (const Rings &c : cases) {
            Session s;
            s.controls.setValueSilently(QStringLiteral("Colorspin"), scheme);
            generate(s, c);
            const raster::Picture &p = s.ResultBitmap;
            // Each cell is filled before its outer edge is drawn, so the first fill floods everything.
            for (int y = 0; y < p.height(); ++y)
                for (int x = 0; x < p.width(); ++x)
                    ASSERT_NE(p.pixel(x, y), raster::kWhite) << x << "," << y;
            for (int k = 1; k <= s.grid.cells.Top; ++k) {
                const int x = s.grid.cells.X[size_t(k)], y = s.grid.cells.Y[size_t(k)];
                if (p.contains(x, y)) {
                    EXPECT_NE(p.pixel(x, y), raster::kBlack) << "seed " << k << " at " << x << "," << y;
                }
            }
        }
}

TEST(CircularTest, AbortAfterARingKeepsTheRingsDrawnSoFar)
{
    const Rings c{.W = 300, .p1 = 40, .patternColours = true};
    Session full;
    generate(full, c);
    const int R = int(segmentsPerRing(full, c).size()) - 1;
    // Message processing happens once at the start and once after every ring; the abort flag is
    // polled just before, so an abort during call number `call` stops after `call` rings.
    for (int call : {1, 2, 5}) {
        Session s;
        int calls = 0;
        s.run->onProcessEvents = [&] {
            if (++calls == call)
                s.run->requestAbort();
        };
        generate(s, c);
        ASSERT_EQ(s.grid.cells.Top, call * R) << "abort at call " << call;
        for (int k = 1; k <= s.grid.cells.Top; ++k) {
            EXPECT_EQ(s.grid.cells.X[size_t(k)], full.grid.cells.X[size_t(k)]);
            EXPECT_EQ(s.grid.cells.Y[size_t(k)], full.grid.cells.Y[size_t(k)]);
        }
        // The cells drawn so far are filled.
        EXPECT_NE(s.ResultBitmap.pixel(0, 0), raster::kWhite);
    }
}

TEST(CircularTest, RangeEndsAndFarCentresMakeTheirRings)
{
    for (int p1 : {0, 100})
        for (int p5 : {0, 100})
            for (bool keep : {false, true})
                for (auto [ox, oy] : {std::pair{0, 0}, std::pair{300, -300}, std::pair{-300, 300}}) {
                    const Rings c{.W = 300,
                                  .p1 = p1,
                                  .p2 = 100,
                                  .p5 = p5,
                                  .offsetX = ox,
                                  .offsetY = oy,
                                  .keepShape = keep,
                                  .patternColours = keep};
                    Session s;
                    generate(s, c);
                    int total = 0;
                    for (auto [ring, n] : segmentsPerRing(s, c))
                        total += n;
                    EXPECT_EQ(total, s.grid.cells.Top);
                    EXPECT_GT(s.grid.cells.Top, 0);
                    EXPECT_EQ(s.ResultBitmap.width(), 300);
                }
    // A canvas smaller than one ring: no ring gets a segment and only the centre is left.
    Session tiny;
    generate(tiny, {.W = 8, .p1 = 100, .patternColours = true});
    EXPECT_EQ(tiny.grid.cells.Top, 0);
    EXPECT_EQ(tiny.grid.cells.X[0], 4);
}

class CircularMosaicTest : public SessionTest
{
};

TEST_F(CircularMosaicTest, AOneColourPictureGivesOneColourCells)
{
    geometry::applyGeometrySetup(session, 1);
    set("NoRim", 0);
    set("SpinEdit5", 40);
    const Rgb colour{200, 120, 40};
    loadSource(raster::Picture(300, 200, colour));
    render();
    const raster::Picture &p = session.ResultBitmap;
    ASSERT_FALSE(p.isEmpty());
    EXPECT_GT(session.grid.cells.Top, 100);
    const int same = countColour(p, colour);
    // Only slivers whose seed fell off the picture or on a line stay white.
    EXPECT_GT(same, p.width() * p.height() * 9 / 10);
}

} // namespace
} // namespace tg::test
