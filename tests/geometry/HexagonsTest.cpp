#include "geometry/Hexagons.h"

#include "../pipeline/SessionFixture.h"
#include "core/CoreSession.h"
#include "geometry/GeneratorSupport.h"
#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/ColourMatching.h"
#include "pipeline/SourcePicture.h"
#include "raster/Numbers.h"
#include "session/PatternColour.h"

#include <gtest/gtest.h>
#include <set>
#include <tuple>

namespace tg::test {
namespace {

using geometry::HexagonLayout;
using Session = core::CoreSession;
using raster::Rgb;

struct Sliders
{
    int p1 = 40, p2 = 80, p3 = 10;
};

void prepare(Session &s, int width, Sliders p, bool patternColours = false)
{
    geometry::applyGeometrySetup(s, 3);
    s.grid.CanvasWidth = s.grid.CanvasHeight = width;
    s.grid.CellSize = 20;
    s.controls.setValueSilently(QStringLiteral("TrackBarP1"), p.p1);
    s.controls.setValueSilently(QStringLiteral("TrackBarP2"), p.p2);
    s.controls.setValueSilently(QStringLiteral("TrackBarP3"), p.p3);
    s.controls.setValueSilently(QStringLiteral("PatternColors"), patternColours ? 1 : 0);
    s.randomSeed = 11;
    s.random.seed(11);
}

// Type A bands cover point rows 4m+1..4m+4 and type B bands rows 4m+3..4m+6, each with one
// hexagon fewer than there are columns (true from three columns on, the row count being even).
int expectedHexagons(const HexagonLayout &l)
{
    return (l.cols - 1) * (l.rows / 4 + (l.rows - 2) / 4);
}

TEST(HexagonsTest, LayoutFromTheSlidersRaisesAnOddRowCount)
{
    struct Case
    {
        int width;
        Sliders p;
        HexagonLayout expected; // a, b, rows, cols, glass, jitter
    };
    const Case cases[] = {
        {99, {40, 80, 10}, {12, 11, 10, 4, 22, 8}},  // 99 / 11 = 9 rows, raised to 10
        {88, {40, 80, 10}, {12, 11, 8, 4, 22, 8}},   // already even
        {1000, {0, 0, -50}, {4, 2, 500, 125, 4, 0}}, // smallest hexagons, flattest rows
        {500, {100, 100, 100}, {24, 36, 14, 11, 72, 20}}, {0, {40, 80, 10}, {12, 11, 0, 0, 22, 8}},
    };
    for (const Case &c : cases) {
        const HexagonLayout l = geometry::hexagonLayout(c.width, c.p.p1, c.p.p2, c.p.p3);
        EXPECT_EQ(std::tie(l.a, l.b, l.rows, l.cols, l.glass, l.jitter),
                  std::tie(c.expected.a, c.expected.b, c.expected.rows, c.expected.cols, c.expected.glass,
                           c.expected.jitter))
            << "width " << c.width << " P1 " << c.p.p1;
        EXPECT_EQ(l.rows % 2, 0);
    }
}

TEST(HexagonsTest, WithoutIrregularityPointsStillMoveByTheRoundedJitter)
{
    // With P2 = 0 the jitter is Round(a / 13): none up to a = 6, one pixel (-1 or 0) for 7..19.
    struct Case
    {
        int p1, a, jitter;
    };
    for (const Case c : {Case{0, 4, 0}, Case{10, 6, 0}, Case{15, 7, 1}, Case{75, 19, 1}, Case{80, 20, 2}}) {
        Session s;
        prepare(s, 400, {c.p1, 0, 10});
        geometry::GeneratorSupport support(s);
        const HexagonLayout layout = geometry::hexagonLayout(400, c.p1, 0, 10);
        ASSERT_EQ(layout.a, c.a);
        ASSERT_EQ(layout.jitter, c.jitter);
        geometry::HexagonLattice lattice;
        ASSERT_TRUE(geometry::makeHexagonLattice(support, layout, lattice));
        ASSERT_EQ(lattice.count(), layout.rows * layout.cols);

        std::set<int> moves;
        size_t k = 0;
        for (int r = 1; r <= layout.rows; ++r)
            for (int col = 1; col <= layout.cols; ++col) {
                ++k;
                const int shift = (r % 4 == 0 || r % 4 == 1) ? c.a : 0;
                const int dx = lattice.X[k] - roundEven((col - 0.6) * 2 * c.a + shift);
                const int dy = lattice.Y[k] - roundEven((r - 0.6) * layout.b);
                moves.insert(dx);
                moves.insert(dy);
            }
        std::set<int> expected;
        for (int d = -c.jitter; d < c.jitter; ++d)
            expected.insert(d);
        if (c.jitter == 0)
            expected.insert(0);
        EXPECT_EQ(moves, expected) << "P1 " << c.p1;
    }
}

TEST(HexagonsTest, EveryHexagonIsOneClosedCellWithItsSeedInside)
{
    // With little jitter every seed lies inside its hexagon. Each hexagon is filled right after it
    // is drawn; a fill that leaked out would repaint a neighbour, whose seed would then show a
    // later colour than its own.
    for (Sliders p : {Sliders{40, 0, 10}, Sliders{10, 0, -50}, Sliders{100, 0, 100}}) {
        Session s;
        prepare(s, 300, p, true);
        s.controls.setValueSilently(QStringLiteral("Colorspin"), 4);
        geometry::hexagons(s);
        const HexagonLayout layout = geometry::hexagonLayout(300, p.p1, p.p2, p.p3);
        const auto &cells = s.grid.cells;
        ASSERT_EQ(cells.Top, expectedHexagons(layout)) << "P1 " << p.p1;
        ASSERT_GT(cells.Top, 0);
        Session colours; // the same counter-coded colours, in order
        for (int k = 1; k <= cells.Top; ++k) {
            const int x = cells.X[size_t(k)], y = cells.Y[size_t(k)];
            ASSERT_TRUE(s.ResultBitmap.contains(x, y)) << k;
            EXPECT_EQ(s.ResultBitmap.pixel(x, y), session::PatternColour(colours, 4.0f))
                << "P1 " << p.p1 << " hexagon " << k << " at " << x << "," << y;
        }
    }
}

TEST(HexagonsTest, GlassPatchCoversTypeAHexagonsOnly)
{
    Session s;
    prepare(s, 300, {40, 0, 10}, true);
    ASSERT_TRUE(pipeline::loadDefaultGlass(s).isOk());
    s.controls.setValueSilently(QStringLiteral("Colorspin"), 4);
    s.controls.setValueSilently(QStringLiteral("GlassFX"), 1);
    s.controls.setValueSilently(QStringLiteral("GlassBar"), 0); // the texture replaces the flat colour
    geometry::hexagons(s);

    const HexagonLayout layout = geometry::hexagonLayout(300, 40, 0, 10);
    const int perBand = layout.cols - 1;
    Session colours; // the same counter-coded colours, in order
    int typeA = 0, typeB = 0;
    for (int k = 1; k <= s.grid.cells.Top; ++k) {
        const Rgb flat = session::PatternColour(colours, 4.0f);
        const Rgb seen = s.ResultBitmap.pixel(s.grid.cells.X[size_t(k)], s.grid.cells.Y[size_t(k)]);
        if ((k - 1) / perBand % 2 == 0) {
            ++typeA;
            EXPECT_NE(seen, flat) << "type A hexagon " << k;
        } else {
            ++typeB;
            EXPECT_EQ(seen, flat) << "type B hexagon " << k;
        }
    }
    EXPECT_GT(typeA, 0);
    EXPECT_GT(typeB, 0);
}

TEST(HexagonsTest, AbortAtTheStartLeavesNoHexagons)
{
    Session s;
    prepare(s, 300, {});
    s.grid.cells.push(5, 5); // from an earlier run
    s.run->onProcessEvents = [&] { s.run->requestAbort(); };
    geometry::hexagons(s);
    EXPECT_EQ(s.grid.cells.Top, 0);
    EXPECT_EQ(s.ResultBitmap, raster::Picture(300, 300, raster::kWhite));
}

TEST(HexagonsTest, ExtremeSizesFinishWithEveryHexagonRecorded)
{
    struct Case
    {
        int width;
        Sliders p;
        bool fill;
    };
    // A0 with the smallest hexagons needs over three million lattice points.
    const Case cases[] = {
        {7025, {0, 0, -50}, false}, {7025, {0, 100, 100}, true}, {7025, {100, 100, 100}, true},
        {30, {0, 0, 10}, true},     {8, {100, 100, 100}, true},  {0, {40, 80, 10}, false},
    };
    for (const Case &c : cases) {
        Session s;
        prepare(s, c.width, c.p, c.fill);
        geometry::hexagons(s);
        const HexagonLayout layout = geometry::hexagonLayout(c.width, c.p.p1, c.p.p2, c.p.p3);
        const int expected = layout.cols >= 3 ? expectedHexagons(layout) : 0;
        EXPECT_EQ(s.grid.cells.Top, expected) << "width " << c.width << " P1 " << c.p.p1;
        // The outermost hexagons reach to about 0.6 a inside the edges; only the full jitter of all
        // four points of a seed could carry it just past the far edge.
        for (int k = 1; k <= s.grid.cells.Top; ++k) {
            const int x = s.grid.cells.X[size_t(k)], y = s.grid.cells.Y[size_t(k)];
            ASSERT_TRUE(x >= 0 && y >= 0 && x < c.width + layout.a && y < c.width + layout.a)
                << "hexagon " << k << " at " << x << "," << y;
        }
    }
}

class HexagonMosaicTest : public SessionTest
{
};

TEST_F(HexagonMosaicTest, OneColourSourceGivesEveryHexagonThatColour)
{
    geometry::applyGeometrySetup(session, 3);
    set("TrackBarP2", 0);
    set("NoRim", 0); // a white rim would lighten the cells along the edges
    session.randomSeed = 3;
    session.random.seed(3);
    const Rgb colour{200, 30, 90};
    loadSource(raster::Picture(64, 48, colour));
    render();
    const auto &cells = session.grid.cells;
    ASSERT_GT(cells.Top, 100);
    EXPECT_GT(expectSeedsHaveColour(session, colour, "hexagon"), cells.Top / 2);
}

} // namespace
} // namespace tg::test
