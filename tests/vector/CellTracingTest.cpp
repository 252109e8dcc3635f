#include "vector/CellTracing.h"

#include <gtest/gtest.h>
#include <random>

namespace tg::vector {
namespace {

// The regions (by index into tracing.regions) whose rings hold the point, by the even-odd rule.
std::vector<int> regionsAt(const Tracing &tracing, double px, double py)
{
    std::vector<int> inside;
    for (size_t r = 0; r < tracing.regions.size(); ++r) {
        bool in = false;
        for (const Ring &ring : tracing.regions[r].rings) {
            const std::vector<QPoint> p = tracing.ringPoints(ring);
            for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
                const double xi = p[i].x(), yi = p[i].y(), xj = p[j].x(), yj = p[j].y();
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                    in = !in;
            }
        }
        if (in)
            inside.push_back(int(r));
    }
    return inside;
}

// Whether two segments share a point other than a common end: a boundary that crosses or runs into another.
bool segmentsMeet(QPoint a, QPoint b, QPoint c, QPoint d)
{
    const auto cross = [](QPoint o, QPoint p, QPoint q) {
        return qint64(p.x() - o.x()) * (q.y() - o.y()) - qint64(p.y() - o.y()) * (q.x() - o.x());
    };
    const auto within = [](QPoint p, QPoint q, QPoint r) { // r on the line pq: is it between them?
        return std::min(p.x(), q.x()) <= r.x() && r.x() <= std::max(p.x(), q.x()) && std::min(p.y(), q.y()) <= r.y() &&
               r.y() <= std::max(p.y(), q.y());
    };
    const qint64 d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    const auto touches = [&](qint64 side, QPoint p, QPoint q, QPoint r, QPoint e1, QPoint e2) {
        return side == 0 && within(p, q, r) && r != e1 && r != e2;
    };
    return touches(d1, c, d, a, c, d) || touches(d2, c, d, b, c, d) || touches(d3, a, b, c, a, b) ||
           touches(d4, a, b, d, a, b);
}

// Cells of nearest seeds, with single pixels of other labels sprinkled in: thin parts, islands,
// diagonal touches (four regions meeting at a corner) and regions in several pieces.
LabelMap blobs(int w, int h, int cells, int noise, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<QPoint> seeds;
    for (int k = 0; k < cells; ++k)
        seeds.emplace_back(int(random() % unsigned(w)), int(random() % unsigned(h)));
    LabelMap map(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int best = 0;
            for (int k = 1; k < cells; ++k)
                if ((QPoint(x, y) - seeds[size_t(k)]).manhattanLength() <
                    (QPoint(x, y) - seeds[size_t(best)]).manhattanLength())
                    best = k;
            map.at(x, y) = best * 3; // labels need not be consecutive
        }
    for (int k = 0; k < noise; ++k)
        map.at(int(random() % unsigned(w)), int(random() % unsigned(h))) = int(random() % unsigned(cells)) * 3;
    return map;
}

TEST(CellTracing, RegionsCoverThePictureOnceAndFollowTheirPixels)
{
    const struct
    {
        int w, h, cells, noise;
        double tolerance;
        double agreement; // share of pixels whose centre lies in their own label's region
    } cases[] = {
        {1, 1, 1, 0, 0.0, 1.0},     {7, 5, 1, 0, 0.75, 1.0},    {2, 2, 4, 8, 0.0, 1.0},
        {23, 17, 6, 40, 0.0, 1.0},  {23, 17, 6, 40, 0.75, 0.9}, {40, 31, 12, 0, 0.75, 0.97},
        {40, 31, 12, 0, 2.0, 0.9},  {64, 9, 30, 60, 0.75, 0.85}, {48, 40, 60, 300, 2.0, 0.7},
        {48, 40, 25, 0, 4.0, 0.8},  {30, 30, 3, 400, 3.0, 0.6},
    };
    unsigned seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " cells " << c.cells << " noise " << c.noise
                                        << " tolerance " << c.tolerance);
        const LabelMap map = blobs(c.w, c.h, c.cells, c.noise, seed++);
        const Tracing tracing = traceLabels(map, c.tolerance);
        int agreeing = 0;
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x) {
                // Off the pixel's centre a little, so that no sample lies on a diagonal boundary.
                const std::vector<int> inside = regionsAt(tracing, x + 0.5 + 1e-4, y + 0.5 + 3e-4);
                ASSERT_EQ(inside.size(), 1u) << "pixel " << x << "," << y;
                agreeing += tracing.regions[size_t(inside.front())].label == map.at(x, y);
            }
        EXPECT_GE(agreeing, c.agreement * map.width * map.height);
        // No boundary crosses another or runs into one away from their common ends.
        std::vector<std::pair<QPoint, QPoint>> segments;
        for (const Chain &chain : tracing.chains)
            for (size_t k = 0; k + 1 < chain.points.size(); ++k)
                segments.emplace_back(chain.points[k], chain.points[k + 1]);
        for (size_t i = 0; i < segments.size(); ++i)
            for (size_t j = i + 1; j < segments.size(); ++j)
                ASSERT_FALSE(segmentsMeet(segments[i].first, segments[i].second, segments[j].first, segments[j].second))
                    << "(" << segments[i].first.x() << "," << segments[i].first.y() << ")-(" << segments[i].second.x()
                    << "," << segments[i].second.y() << ") and (" << segments[j].first.x() << ","
                    << segments[j].first.y() << ")-(" << segments[j].second.x() << "," << segments[j].second.y() << ")";
        // Between two samples inside one pixel no other region may come in, however close to the corners.
        for (const QPoint corner : {QPoint(0, 0), QPoint(map.width, map.height)})
            EXPECT_EQ(regionsAt(tracing, corner.x() == 0 ? 0.01 : corner.x() - 0.01,
                                corner.y() == 0 ? 0.02 : corner.y() - 0.02)
                          .size(),
                      1u);
    }
}

TEST(CellTracing, AnIslandIsAHoleOfTheCellAroundIt)
{
    LabelMap map(4, 3, 7);
    map.at(1, 1) = 9;
    map.at(2, 1) = 9;
    const Tracing tracing = traceLabels(map, 0);
    ASSERT_EQ(tracing.regions.size(), 2u);
    const Region &outer = tracing.regions[0];
    const Region &island = tracing.regions[1];
    EXPECT_EQ(outer.label, 7);
    EXPECT_EQ(island.label, 9);
    ASSERT_EQ(outer.rings.size(), 2u); // the picture's edge and the hole
    ASSERT_EQ(island.rings.size(), 1u);
    std::vector<QPoint> points = tracing.ringPoints(island.rings[0]);
    std::sort(points.begin(), points.end(), [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    EXPECT_EQ(points, (std::vector<QPoint>{{1, 1}, {3, 1}, {1, 2}, {3, 2}}));
    // The hole is the island's own chain, walked the other way.
    const Ring::Use islandUse = island.rings[0].uses.at(0);
    bool shared = false;
    for (const Ring &ring : outer.rings)
        for (const Ring::Use &use : ring.uses)
            shared |= use.chain == islandUse.chain && use.reversed != islandUse.reversed;
    EXPECT_TRUE(shared);
}

TEST(CellTracing, ASimplifiedBoundaryGoesRoundAThirdCell)
{
    // The corner of cell 2 is within the tolerance of the diagonal that would cut it off, but that
    // diagonal would run through the one pixel of cell 3.
    LabelMap map(10, 10, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            map.at(x, y) = 2;
    map.at(1, 2) = 3;
    const Tracing tracing = traceLabels(map, 4.0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const std::vector<int> inside = regionsAt(tracing, x + 0.5 + 1e-4, y + 0.5 + 3e-4);
            ASSERT_EQ(inside.size(), 1u) << x << "," << y;
        }
    EXPECT_EQ(tracing.regions[size_t(regionsAt(tracing, 1.5, 2.5).front())].label, 3);
    // Even a cell of one pixel keeps an area.
    for (const Region &region : tracing.regions)
        for (const Ring &ring : region.rings)
            EXPECT_GE(tracing.ringPoints(ring).size(), 3u) << region.label;
}

TEST(CellTracing, SimplifyingKeepsJunctionsAndMakesStaircasesStraight)
{
    // A diagonal between two labels: 16 steps of the pixel outline become one segment.
    LabelMap map(16, 16, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x <= y; ++x)
            map.at(x, y) = 2;
    const Tracing exact = traceLabels(map, 0);
    const Tracing simple = traceLabels(map, 0.75);
    size_t exactCorners = 0, simpleCorners = 0;
    for (const Chain &c : exact.chains)
        exactCorners += c.points.size();
    for (const Chain &c : simple.chains)
        simpleCorners += c.points.size();
    EXPECT_GE(exactCorners, 32u);
    EXPECT_LE(simpleCorners, 16u);
    for (const Chain &c : simple.chains)
        if ((c.left == 1 && c.right == 2) || (c.left == 2 && c.right == 1))
            EXPECT_EQ(c.points.size(), 2u);
}

} // namespace
} // namespace tg::vector
