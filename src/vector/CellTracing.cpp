#include "vector/CellTracing.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace tg::vector {

namespace {

// Directions of a step along the boundary, turning clockwise on the screen.
enum Direction { East = 0, South = 1, West = 2, North = 3 };

constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDy[4] = {0, 1, 0, -1};

int opposite(int d)
{
    return (d + 2) % 4;
}

class BoundaryGraph
{
public:
    explicit BoundaryGraph(const LabelMap &map)
        : m_map(map), m_w(map.width), m_h(map.height), m_horizontalSeen(size_t(m_w) * size_t(m_h + 1), false),
          m_verticalSeen(size_t(m_w + 1) * size_t(m_h), false)
    {
    }

    // The horizontal edge from corner (x, y) to (x + 1, y), between the pixel above and the one below.
    bool horizontal(int x, int y) const
    {
        return x >= 0 && x < m_w && y >= 0 && y <= m_h && m_map.labelOr(x, y - 1) != m_map.labelOr(x, y);
    }
    // The vertical edge from corner (x, y) to (x, y + 1), between the pixel on the left and the one on the right.
    bool vertical(int x, int y) const
    {
        return x >= 0 && x <= m_w && y >= 0 && y < m_h && m_map.labelOr(x - 1, y) != m_map.labelOr(x, y);
    }

    // Whether the boundary leaves corner (x, y) in direction d.
    bool leaves(int x, int y, int d) const
    {
        switch (d) {
        case East:
            return horizontal(x, y);
        case West:
            return horizontal(x - 1, y);
        case South:
            return vertical(x, y);
        default:
            return vertical(x, y - 1);
        }
    }

    int degree(int x, int y) const
    {
        int n = 0;
        for (int d = 0; d < 4; ++d)
            n += leaves(x, y, d);
        return n;
    }

    // Where chains end: where three or four of them meet, and at the picture's corners, which no
    // simplification may cut.
    bool isJunction(int x, int y) const
    {
        return ((x == 0 || x == m_w) && (y == 0 || y == m_h)) || degree(x, y) != 2;
    }

    std::vector<bool>::reference seen(int x, int y, int d)
    {
        switch (d) {
        case East:
            return m_horizontalSeen[size_t(y) * size_t(m_w) + size_t(x)];
        case West:
            return m_horizontalSeen[size_t(y) * size_t(m_w) + size_t(x - 1)];
        case South:
            return m_verticalSeen[size_t(y) * size_t(m_w + 1) + size_t(x)];
        default:
            return m_verticalSeen[size_t(y - 1) * size_t(m_w + 1) + size_t(x)];
        }
    }

    // The labels on the left and on the right of the step from (x, y) in direction d (x right, y down).
    std::pair<int32_t, int32_t> sides(int x, int y, int d) const
    {
        switch (d) {
        case East:
            return {m_map.labelOr(x, y - 1), m_map.labelOr(x, y)};
        case West:
            return {m_map.labelOr(x - 1, y), m_map.labelOr(x - 1, y - 1)};
        case South:
            return {m_map.labelOr(x, y), m_map.labelOr(x - 1, y)};
        default:
            return {m_map.labelOr(x - 1, y - 1), m_map.labelOr(x, y - 1)};
        }
    }

    // Walks from (x, y) in direction d to the next junction (or round to the start), keeping the corners
    // where the boundary turns and both ends.
    Chain walk(int x, int y, int d)
    {
        Chain chain;
        std::tie(chain.left, chain.right) = sides(x, y, d);
        const QPoint start(x, y);
        chain.points.push_back(start);
        for (;;) {
            seen(x, y, d) = true;
            x += kDx[d];
            y += kDy[d];
            const QPoint here(x, y);
            if (here == start) {
                chain.points.push_back(here);
                chain.closed = true;
                return chain;
            }
            if (isJunction(x, y)) {
                chain.points.push_back(here);
                return chain;
            }
            int next = d;
            for (int e = 0; e < 4; ++e)
                if (e != opposite(d) && leaves(x, y, e)) {
                    next = e;
                    break;
                }
            if (next != d)
                chain.points.push_back(here);
            d = next;
        }
    }

private:
    const LabelMap &m_map;
    int m_w;
    int m_h;
    std::vector<bool> m_horizontalSeen;
    std::vector<bool> m_verticalSeen;
};

double distanceToSegment(QPoint p, QPoint a, QPoint b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    if (length2 == 0)
        return std::hypot(p.x() - a.x(), p.y() - a.y());
    const double t = std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / length2, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

// Whether the segment from a to b runs only through pixels of the two labels, so that replacing the
// boundary by it moves area only between those two cells. Where it runs along a pixel edge or through a
// pixel corner, every pixel it touches counts: it must not run along another boundary or through a corner
// where a third cell begins.
bool staysBetween(const LabelMap &map, QPoint a, QPoint b, int32_t left, int32_t right)
{
    const auto allowed = [&](int x, int y) {
        const int32_t label = map.labelOr(x, y);
        return label == left || label == right;
    };
    // The pixels around a point: one inside a pixel, two on an edge, four at a corner.
    const auto around = [&](double px, double py) {
        const double fx = std::floor(px), fy = std::floor(py);
        const int x1 = int(fx), y1 = int(fy);
        const int x0 = px == fx ? x1 - 1 : x1, y0 = py == fy ? y1 - 1 : y1;
        return allowed(x0, y0) && allowed(x1, y0) && allowed(x0, y1) && allowed(x1, y1);
    };
    const int dx = b.x() - a.x(), dy = b.y() - a.y();
    // The corners the segment passes through exactly.
    const int steps = std::gcd(std::abs(dx), std::abs(dy));
    for (int k = 1; k < steps; ++k)
        if (!around(a.x() + double(dx) * k / steps, a.y() + double(dy) * k / steps))
            return false;
    const double length = std::hypot(double(dx), double(dy));
    const int samples = std::max(1, int(std::ceil(length * 4)));
    for (int s = 0; s < samples; ++s) {
        const double t = (s + 0.5) / samples;
        if (!around(a.x() + t * dx, a.y() + t * dy))
            return false;
    }
    return true;
}

void simplifyRange(const LabelMap &map, const Chain &chain, size_t first, size_t last, double tolerance,
                   std::vector<bool> &keep)
{
    if (last <= first + 1)
        return;
    const std::vector<QPoint> &p = chain.points;
    double worst = -1;
    size_t at = first + 1;
    for (size_t k = first + 1; k < last; ++k) {
        const double d = distanceToSegment(p[k], p[first], p[last]);
        if (d > worst) {
            worst = d;
            at = k;
        }
    }
    if (worst <= tolerance && staysBetween(map, p[first], p[last], chain.left, chain.right))
        return;
    keep[at] = true;
    simplifyRange(map, chain, first, at, tolerance, keep);
    simplifyRange(map, chain, at, last, tolerance, keep);
}

void simplify(const LabelMap &map, Chain &chain, double tolerance)
{
    std::vector<QPoint> &p = chain.points;
    if (tolerance <= 0 || p.size() <= 2)
        return;
    std::vector<bool> keep(p.size(), false);
    keep.front() = keep.back() = true;
    if (chain.closed) {
        // An island: keep its start, the corner farthest from it
        size_t far = 1;
        double best = -1;
        for (size_t k = 1; k + 1 < p.size(); ++k) {
            const double d = std::hypot(double(p[k].x() - p[0].x()), double(p[k].y() - p[0].y()));
            if (d > best) {
                best = d;
                far = k;
            }
        }
        // and the corner farthest from the line between them, so that even one pixel keeps an area.
        size_t side = far == 1 ? 2 : 1;
        double across = -1;
        for (size_t k = 1; k + 1 < p.size(); ++k)
            if (k != far)
                if (const double d = distanceToSegment(p[k], p[0], p[far]); d > across) {
                    across = d;
                    side = k;
                }
        keep[far] = keep[side] = true;
        const size_t a = std::min(far, side), b = std::max(far, side);
        simplifyRange(map, chain, 0, a, tolerance, keep);
        simplifyRange(map, chain, a, b, tolerance, keep);
        simplifyRange(map, chain, b, p.size() - 1, tolerance, keep);
    } else {
        simplifyRange(map, chain, 0, p.size() - 1, tolerance, keep);
    }
    std::vector<QPoint> kept;
    kept.reserve(p.size());
    for (size_t k = 0; k < p.size(); ++k)
        if (keep[k])
            kept.push_back(p[k]);
    p = std::move(kept);
}

// Whether two segments share a point other than an end they have in common.
bool segmentsMeet(QPoint a, QPoint b, QPoint c, QPoint d)
{
    const auto cross = [](QPoint o, QPoint p, QPoint q) {
        return int64_t(p.x() - o.x()) * (q.y() - o.y()) - int64_t(p.y() - o.y()) * (q.x() - o.x());
    };
    const auto between = [](QPoint p, QPoint q, QPoint r) {
        return std::min(p.x(), q.x()) <= r.x() && r.x() <= std::max(p.x(), q.x()) && std::min(p.y(), q.y()) <= r.y() &&
               r.y() <= std::max(p.y(), q.y());
    };
    const int64_t d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    const auto touches = [&](int64_t side, QPoint p, QPoint q, QPoint r) {
        return side == 0 && between(p, q, r) && r != p && r != q;
    };
    // An end of one lying inside the other; two collinear segments that overlap have one.
    return touches(d1, c, d, a) || touches(d2, c, d, b) || touches(d3, a, b, c) || touches(d4, a, b, d);
}

// Simplified chains can still meet where the pixel outlines did not (two simplified neighbours, or one
// running through another's junction). Such chains go back to their pixel outline, which meets no other,
// until none meet.
void untangle(std::vector<Chain> &chains, const std::vector<std::vector<QPoint>> &outlines, int width, int height)
{
    constexpr int kBucket = 16;
    const int columns = width / kBucket + 1, rows = height / kBucket + 1;
    std::vector<bool> simplified(chains.size());
    for (size_t c = 0; c < chains.size(); ++c)
        simplified[c] = chains[c].points.size() != outlines[c].size();
    for (;;) {
        std::vector<std::vector<std::pair<int, int>>> buckets(size_t(columns) * size_t(rows));
        for (int c = 0; c < int(chains.size()); ++c) {
            const auto &p = chains[size_t(c)].points;
            for (int k = 0; k + 1 < int(p.size()); ++k) {
                const int x0 = std::min(p[size_t(k)].x(), p[size_t(k) + 1].x()) / kBucket;
                const int x1 = std::max(p[size_t(k)].x(), p[size_t(k) + 1].x()) / kBucket;
                const int y0 = std::min(p[size_t(k)].y(), p[size_t(k) + 1].y()) / kBucket;
                const int y1 = std::max(p[size_t(k)].y(), p[size_t(k) + 1].y()) / kBucket;
                for (int by = y0; by <= y1; ++by)
                    for (int bx = x0; bx <= x1; ++bx)
                        buckets[size_t(by) * size_t(columns) + size_t(bx)].emplace_back(c, k);
            }
        }
        std::vector<bool> undo(chains.size(), false);
        bool any = false;
        for (const auto &bucket : buckets)
            for (size_t i = 0; i < bucket.size(); ++i)
                for (size_t j = i + 1; j < bucket.size(); ++j) {
                    const auto [c1, k1] = bucket[i];
                    const auto [c2, k2] = bucket[j];
                    if (!simplified[size_t(c1)] && !simplified[size_t(c2)])
                        continue; // pixel outlines never meet
                    const auto &p = chains[size_t(c1)].points;
                    const auto &q = chains[size_t(c2)].points;
                    if (!segmentsMeet(p[size_t(k1)], p[size_t(k1) + 1], q[size_t(k2)], q[size_t(k2) + 1]))
                        continue;
                    for (const int c : {c1, c2})
                        if (simplified[size_t(c)])
                            undo[size_t(c)] = true;
                    any = true;
                }
        if (!any)
            return;
        for (size_t c = 0; c < chains.size(); ++c)
            if (undo[c]) {
                chains[c].points = outlines[c];
                simplified[c] = false;
            }
    }
}

} // namespace

std::vector<QPoint> Tracing::ringPoints(const Ring &ring) const
{
    std::vector<QPoint> out;
    for (const Ring::Use &use : ring.uses) {
        const std::vector<QPoint> &p = chains[size_t(use.chain)].points;
        if (use.reversed)
            out.insert(out.end(), p.rbegin(), p.rend() - 1);
        else
            out.insert(out.end(), p.begin(), p.end() - 1);
    }
    return out;
}

Tracing traceLabels(const LabelMap &map, double tolerance, std::optional<int32_t> keepExactBelow)
{
    Tracing tracing;
    if (map.width <= 0 || map.height <= 0)
        return tracing;
    BoundaryGraph graph(map);

    // Chains between junctions, then the islands that have none. Most corners lie inside one label;
    // inside the picture the four pixels round a corner (and the two by an edge) are compared first.
    const int w = map.width, h = map.height;
    const auto walkFrom = [&](int x, int y) {
        if (!graph.isJunction(x, y))
            return;
        for (int d = 0; d < 4; ++d)
            if (graph.leaves(x, y, d) && !graph.seen(x, y, d))
                tracing.chains.push_back(graph.walk(x, y, d));
    };
    for (int y = 0; y <= h; ++y) {
        if (y == 0 || y == h) {
            for (int x = 0; x <= w; ++x)
                walkFrom(x, y);
            continue;
        }
        const int32_t *above = map.labels.data() + size_t(y - 1) * size_t(w);
        const int32_t *below = above + w;
        walkFrom(0, y);
        for (int x = 1; x < w; ++x)
            if (above[x - 1] != above[x] || below[x - 1] != below[x] || above[x] != below[x])
                walkFrom(x, y);
        walkFrom(w, y);
    }
    for (int y = 0; y <= h; ++y) {
        if (y == 0 || y == h) {
            for (int x = 0; x < w; ++x)
                if (graph.horizontal(x, y) && !graph.seen(x, y, East))
                    tracing.chains.push_back(graph.walk(x, y, East));
            continue;
        }
        const int32_t *above = map.labels.data() + size_t(y - 1) * size_t(w);
        const int32_t *below = above + w;
        for (int x = 0; x < w; ++x)
            if (above[x] != below[x] && !graph.seen(x, y, East))
                tracing.chains.push_back(graph.walk(x, y, East));
    }

    if (tolerance > 0) {
        std::vector<std::vector<QPoint>> outlines;
        outlines.reserve(tracing.chains.size());
        for (Chain &chain : tracing.chains) {
            outlines.push_back(chain.points);
            const bool exact = keepExactBelow && ((chain.left != kOutside && chain.left < *keepExactBelow) ||
                                                  (chain.right != kOutside && chain.right < *keepExactBelow));
            if (!exact)
                simplify(map, chain, tolerance);
        }
        untangle(tracing.chains, outlines, map.width, map.height);
    }

    // Each region uses the chains it lies left of forwards and those it lies right of backwards; at every
    // corner as many of them end as start, so they join into closed rings.
    struct Use
    {
        int32_t label;
        Ring::Use use;
    };
    std::vector<Use> uses;
    uses.reserve(tracing.chains.size() * 2);
    for (int c = 0; c < int(tracing.chains.size()); ++c) {
        const Chain &chain = tracing.chains[size_t(c)];
        if (chain.left != kOutside)
            uses.push_back({chain.left, {c, false}});
        if (chain.right != kOutside)
            uses.push_back({chain.right, {c, true}});
    }
    std::stable_sort(uses.begin(), uses.end(), [](const Use &a, const Use &b) { return a.label < b.label; });

    const auto key = [&](QPoint p) { return int64_t(p.y()) * (map.width + 1) + p.x(); };
    const auto startOf = [&](const Ring::Use &u) {
        const auto &p = tracing.chains[size_t(u.chain)].points;
        return u.reversed ? p.back() : p.front();
    };
    const auto endOf = [&](const Ring::Use &u) {
        const auto &p = tracing.chains[size_t(u.chain)].points;
        return u.reversed ? p.front() : p.back();
    };
    for (size_t first = 0; first < uses.size();) {
        size_t last = first;
        while (last < uses.size() && uses[last].label == uses[first].label)
            ++last;
        Region region;
        region.label = uses[first].label;
        std::unordered_multimap<int64_t, size_t> byStart;
        std::vector<bool> used(last - first, false);
        for (size_t k = first; k < last; ++k)
            byStart.emplace(key(startOf(uses[k].use)), k - first);
        for (size_t k = first; k < last; ++k) {
            if (used[k - first])
                continue;
            Ring ring;
            const QPoint start = startOf(uses[k].use);
            size_t current = k - first;
            for (;;) {
                used[current] = true;
                const Ring::Use &use = uses[first + current].use;
                ring.uses.push_back(use);
                const QPoint end = endOf(use);
                if (end == start)
                    break;
                size_t next = SIZE_MAX;
                for (auto [it, stop] = byStart.equal_range(key(end)); it != stop; ++it)
                    if (!used[it->second]) {
                        next = it->second;
                        break;
                    }
                if (next == SIZE_MAX)
                    break; // cannot happen for a map's boundary; an open ring is still drawn closed
                current = next;
            }
            region.rings.push_back(std::move(ring));
        }
        tracing.regions.push_back(std::move(region));
        first = last;
    }
    return tracing;
}

} // namespace tg::vector
