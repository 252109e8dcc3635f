#include "geometry/DeferredFills.h"

#include "raster/FloodFill.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace tg::geometry {

namespace {

// Four-connected regions of pixels as a union-find. Each region also keeps a
// ring (a cyclic list through m_next) of its pixels that no fill has painted
// yet; joining two regions splices their rings, painting empties one.
class Regions
{
public:
    explicit Regions(size_t n) : m_parent(n, -1), m_next(n), m_open(n), m_rank(n, 0) {}

    bool active(int32_t p) const { return m_parent[size_t(p)] >= 0; }
    void activate(int32_t p)
    {
        m_parent[size_t(p)] = p;
        m_next[size_t(p)] = p;
        m_open[size_t(p)] = p;
    }

    int32_t find(int32_t p)
    {
        while (m_parent[size_t(p)] != p) {
            m_parent[size_t(p)] = m_parent[size_t(m_parent[size_t(p)])];
            p = m_parent[size_t(p)];
        }
        return p;
    }

    void unite(int32_t a, int32_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b)
            return;
        if (m_rank[size_t(a)] < m_rank[size_t(b)])
            std::swap(a, b);
        m_parent[size_t(b)] = a;
        if (m_rank[size_t(a)] == m_rank[size_t(b)])
            ++m_rank[size_t(a)];
        const int32_t ringA = m_open[size_t(a)], ringB = m_open[size_t(b)];
        if (ringB < 0)
            return;
        if (ringA < 0)
            m_open[size_t(a)] = ringB;
        else
            std::swap(m_next[size_t(ringA)], m_next[size_t(ringB)]);
    }

    /// Calls paint for every not yet painted pixel of p's region; they count as painted afterwards.
    template <class Paint> void paintOpen(int32_t p, Paint paint)
    {
        const int32_t root = find(p);
        const int32_t first = m_open[size_t(root)];
        if (first < 0)
            return;
        int32_t q = first;
        do {
            paint(q);
            q = m_next[size_t(q)];
        } while (q != first);
        m_open[size_t(root)] = -1;
    }

private:
    std::vector<int32_t> m_parent; ///< -1: black at the time being looked at
    std::vector<int32_t> m_next;
    std::vector<int32_t> m_open; ///< for a root: one pixel of its unpainted ring, or -1
    std::vector<uint8_t> m_rank;
};

} // namespace

bool DeferredFills::isBlack(int x, int y) const
{
    const uint8_t *p = m_picture.row(y) + size_t(x) * 3;
    return (p[0] | p[1] | p[2]) == 0;
}

void DeferredFills::beginStep(const QRect &area)
{
    m_area = area.intersected(QRect(0, 0, m_picture.width(), m_picture.height()));
    m_wasBlack.assign(size_t(std::max(0, m_area.width())) * size_t(std::max(0, m_area.height())), 0);
    size_t k = 0;
    for (int y = m_area.top(); y <= m_area.bottom(); ++y)
        for (int x = m_area.left(); x <= m_area.right(); ++x)
            m_wasBlack[k++] = isBlack(x, y);
}

void DeferredFills::endStep(int x, int y, raster::Rgb colour)
{
    const int w = m_picture.width();
    const size_t firstNewBlack = m_newBlack.size();
    size_t k = 0;
    for (int py = m_area.top(); py <= m_area.bottom(); ++py)
        for (int px = m_area.left(); px <= m_area.right(); ++px)
            if (!m_wasBlack[k++] && isBlack(px, py))
                m_newBlack.push_back(int32_t(py * w + px));
    m_area = QRect();
    const int32_t seed = m_picture.contains(x, y) ? int32_t(y * w + x) : -1;
    if (colour == raster::kBlack) {
        // A black fill turns its region into a wall for every fill after it, which the backward
        // resolution cannot know in advance: resolve what came before (this step's lines included),
        // then do this fill for real. Black pattern colours are rare, so this costs little.
        if (m_newBlack.size() > firstNewBlack)
            m_steps.push_back({firstNewBlack, -1, colour});
        finish();
        if (seed >= 0)
            raster::borderFill(m_picture, x, y, raster::kBlack, raster::kBlack);
        return;
    }
    if (seed >= 0 || m_newBlack.size() > firstNewBlack)
        m_steps.push_back({firstNewBlack, seed, colour});
}

void DeferredFills::finish()
{
    const int w = m_picture.width(), h = m_picture.height();
    const size_t n = size_t(std::max(w, 0)) * size_t(std::max(h, 0));
    // Pixel indices are 32-bit; the program's canvases stay far below that.
    if (m_steps.empty() || n == 0 || n > size_t(std::numeric_limits<int32_t>::max())) {
        m_steps.clear();
        m_newBlack.clear();
        return;
    }

    // The regions after the last step: every pixel that is not black, joined with its neighbours.
    Regions regions(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (isBlack(x, y))
                continue;
            const int32_t p = int32_t(y * w + x);
            regions.activate(p);
            if (x > 0 && regions.active(p - 1))
                regions.unite(p, p - 1);
            if (y > 0 && regions.active(p - w))
                regions.unite(p, p - w);
        }

    for (size_t s = m_steps.size(); s-- > 0;) {
        const Step &step = m_steps[s];
        // The fill sees the lines of this step and of every step before it.
        if (step.seed >= 0 && regions.active(step.seed))
            regions.paintOpen(step.seed, [&](int32_t q) {
                const int x = q % w, y = q / w;
                // Pixels a later step drew over end black.
                if (!isBlack(x, y))
                    m_picture.setPixel(x, y, step.colour);
            });
        // Going back before this step: its lines are not there yet.
        const size_t end = s + 1 < m_steps.size() ? m_steps[s + 1].firstNewBlack : m_newBlack.size();
        for (size_t k = step.firstNewBlack; k < end; ++k) {
            const int32_t p = m_newBlack[k];
            const int x = p % w, y = p / w;
            regions.activate(p);
            if (x > 0 && regions.active(p - 1))
                regions.unite(p, p - 1);
            if (x + 1 < w && regions.active(p + 1))
                regions.unite(p, p + 1);
            if (y > 0 && regions.active(p - w))
                regions.unite(p, p - w);
            if (y + 1 < h && regions.active(p + w))
                regions.unite(p, p + w);
        }
    }
    m_steps.clear();
    m_newBlack.clear();
}

} // namespace tg::geometry
