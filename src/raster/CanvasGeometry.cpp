#include "raster/CanvasGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tg::raster::detail {

namespace {

// Coordinates and pen widths beyond this are far outside any picture. A stroke that reaches
// out there is clipped first, which keeps every product of the exact tests within 128 bits.
constexpr i64 kFarAway = i64(1) << 24;

i64 floorDiv(i64 a, i64 b)
{
    const i64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

i64 ceilDiv(i64 a, i64 b)
{
    return -floorDiv(-a, b);
}

/// Narrows [lo, hi] to the x with low <= k * x + c <= high.
void narrow(double k, double c, double low, double high, double &lo, double &hi)
{
    if (k == 0) {
        if (c < low || c > high) {
            lo = std::numeric_limits<double>::infinity();
            hi = -lo;
        }
        return;
    }
    double a = (low - c) / k, b = (high - c) / k;
    if (a > b)
        std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

/// Liang-Barsky: clips the segment to the box; false when nothing of it is inside.
bool clipSegment(double &x1, double &y1, double &x2, double &y2, double left, double top, double right,
                 double bottom)
{
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

std::optional<Capsule> Capsule::make(int x1, int y1, int x2, int y2, int width, int pictureWidth,
                                     int pictureHeight)
{
    Capsule c;
    const i64 w = std::clamp<i64>(width, 1, kFarAway);
    i64 ax = x1, ay = y1, bx = x2, by = y2;
    const auto far = [](i64 v) { return v < -kFarAway || v > kFarAway; };
    if (far(ax) || far(ay) || far(bx) || far(by)) {
        // Only the part of the segment within reach of the picture matters; moving the end
        // points out there by a fraction of a pixel changes nothing visible.
        double fx1 = double(ax), fy1 = double(ay), fx2 = double(bx), fy2 = double(by);
        const double margin = double(w + 2);
        if (!clipSegment(fx1, fy1, fx2, fy2, -margin, -margin, pictureWidth + margin, pictureHeight + margin))
            return std::nullopt;
        ax = i64(std::nearbyint(fx1));
        ay = i64(std::nearbyint(fy1));
        bx = i64(std::nearbyint(fx2));
        by = i64(std::nearbyint(fy2));
    }
    c.m_ax = 2 * ax;
    c.m_ay = 2 * ay;
    c.m_bx = 2 * bx;
    c.m_by = 2 * by;
    c.m_radius = w;
    c.m_offset = (w % 2 == 0) ? 1 : 0;
    return c;
}

std::pair<i64, i64> Capsule::rows(int pictureHeight) const
{
    const i64 low = std::min(m_ay, m_by) - m_radius - m_offset;
    const i64 high = std::max(m_ay, m_by) + m_radius - m_offset;
    return {std::max<i64>(ceilDiv(low, 2), 0), std::min<i64>(floorDiv(high, 2), pictureHeight - 1)};
}

bool Capsule::contains(i64 x, i64 y) const
{
    const i64 px = 2 * x + m_offset, py = 2 * y + m_offset;
    const i64 dx = m_bx - m_ax, dy = m_by - m_ay;
    const i64 vx = px - m_ax, vy = py - m_ay;
    const i128 r2 = i128(m_radius) * m_radius;
    const i128 length2 = i128(dx) * dx + i128(dy) * dy;
    const i128 along = i128(vx) * dx + i128(vy) * dy;
    if (length2 == 0 || along <= 0)
        return i128(vx) * vx + i128(vy) * vy <= r2;
    if (along >= length2) {
        const i64 wx = px - m_bx, wy = py - m_by;
        return i128(wx) * wx + i128(wy) * wy <= r2;
    }
    const i128 cross = i128(vx) * dy - i128(vy) * dx;
    return cross * cross <= r2 * length2;
}

Span Capsule::span(i64 y, int pictureWidth) const
{
    // A generous interval in doubles (one pixel wider all round), then the exact test trims
    // it from both ends; the stroke is convex, so what lies between is inside.
    const double py = double(2 * y + m_offset);
    const double reach = double(m_radius + 2);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto disc = [&](double cx, double cy) {
        const double e = py - cy, s2 = reach * reach - e * e;
        if (s2 >= 0) {
            const double s = std::sqrt(s2);
            lo = std::min(lo, cx - s);
            hi = std::max(hi, cx + s);
        }
    };
    disc(double(m_ax), double(m_ay));
    disc(double(m_bx), double(m_by));
    const double dx = double(m_bx - m_ax), dy = double(m_by - m_ay);
    const double length2 = dx * dx + dy * dy;
    if (length2 > 0) {
        double a = -std::numeric_limits<double>::infinity(), b = -a;
        const double ex = -double(m_ax), ey = py - double(m_ay);
        narrow(dx, ex * dx + ey * dy, 0, length2, a, b);
        const double band = reach * std::sqrt(length2);
        narrow(dy, ex * dy - ey * dx, -band, band, a, b);
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    if (!(lo <= hi))
        return {};
    const double limit = double(pictureWidth) + 4;
    lo = std::clamp(std::ceil((lo - m_offset) / 2), -1.0, limit);
    hi = std::clamp(std::floor((hi - m_offset) / 2), -1.0, limit);
    Span s{std::max<i64>(i64(lo), 0), std::min<i64>(i64(hi), pictureWidth - 1)};
    while (s.left <= s.right && !contains(s.left, y))
        ++s.left;
    while (s.right >= s.left && !contains(s.right, y))
        --s.right;
    return s;
}

// ---------------------------------------------------------------------------

EllipseRows::EllipseRows(i64 left, i64 top, i64 width, i64 height)
    : m_left(left), m_top(top), m_width(width), m_height(height),
      m_exact(width <= (i64(1) << 28) && height <= (i64(1) << 28))
{
}

Span EllipseRows::span(i64 y) const
{
    if (isEmpty() || y < m_top || y >= m_top + m_height)
        return {};
    // Offsets from the middle in half pixels: a pixel's centre sits at dx = 2 * (x - left) + 1 - width.
    const i64 dy = 2 * (y - m_top) + 1 - m_height;
    // The middle row (or two) spans the whole box, which gives every column its middle pixel.
    const i64 half = (dy >= -1 && dy <= 1) ? m_width - 1 : widestOffset(dy);
    return {m_left + (m_width - 1 - half) / 2, m_left + (m_width - 1 + half) / 2};
}

i64 EllipseRows::widestOffset(i64 dy) const
{
    // The largest dx (of the parity of pixel centres in this box) with
    // dx^2 / width^2 + dy^2 / height^2 <= 1, at least the middle pixel.
    const i64 parity = (m_width + 1) & 1;
    const double w = double(m_width), h = double(m_height), e = double(dy);
    const double q = w * w * ((h - e) * (h + e)) / (h * h);
    i64 dx = i64(std::floor(std::sqrt(std::max(q, 0.0))));
    if ((dx ^ parity) & 1)
        --dx;
    if (m_exact) {
        const i128 ww = i128(m_width) * m_width, hh = i128(m_height) * m_height;
        const i128 room = ww * hh - i128(dy) * dy * ww;
        const auto fits = [&](i64 v) { return i128(v) * v * hh <= room; };
        while (fits(dx + 2))
            dx += 2;
        while (dx > parity && !fits(dx))
            dx -= 2;
    }
    return std::max(dx, parity);
}

std::vector<QPoint> EllipseRows::outlinePoints() const
{
    std::vector<QPoint> points;
    if (isEmpty())
        return points;
    const double rx = double(m_width - 1) / 2, ry = double(m_height - 1) / 2;
    const double cx = double(m_left) + rx, cy = double(m_top) + ry;
    const int steps = int(std::clamp(std::ceil(std::numbers::pi * (rx + ry) / 2), 8.0, 4096.0));
    // Every point lies inside the box, whose corners are ints.
    const auto toInt = [](double v) { return int(std::nearbyint(v)); };
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * std::numbers::pi * i / steps;
        const QPoint p(toInt(cx + rx * std::cos(a)), toInt(cy + ry * std::sin(a)));
        if (points.empty() || p != points.back())
            points.push_back(p);
    }
    return points;
}

// ---------------------------------------------------------------------------

void scanlineCrossings(const std::vector<QPoint> &points, i64 y, std::vector<i64> &out)
{
    out.clear();
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const QPoint a = points[i], b = points[(i + 1) % n];
        if (a.y() == b.y() || y < std::min(a.y(), b.y()) || y >= std::max(a.y(), b.y()))
            continue;
        // First pixel at or right of the crossing: ceil(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)).
        i128 num = i128(y - a.y()) * (i64(b.x()) - a.x());
        i64 den = i64(b.y()) - a.y();
        if (den < 0) {
            num = -num;
            den = -den;
        }
        i128 q = num / den;
        if (num % den != 0 && num > 0)
            ++q;
        out.push_back(a.x() + i64(q));
    }
    std::sort(out.begin(), out.end());
}

std::vector<int> stretchMap(int d1, int d2, int s1, int s2, int destSize, int sourceSize)
{
    if (d1 > d2) {
        std::swap(d1, d2);
        std::swap(s1, s2);
    }
    const i64 dw = i64(d2) - d1, sw = i64(s2) - s1;
    const i64 from = std::max<i64>(d1, 0), to = std::min<i64>(d2, destSize);
    if (dw == 0 || sw == 0 || from >= to)
        return {};
    std::vector<int> map(size_t(to - from));
    const i64 asw = sw < 0 ? -sw : sw;
    for (i64 p = from; p < to; ++p) {
        // The destination pixel's centre, (i + 1/2) / dw of the way along, in source pixels.
        const i64 i = p - d1;
        const i64 offset = i64(i128(2 * i + 1) * asw / (2 * dw));
        const i64 src = sw > 0 ? s1 + offset : i64(s1) - 1 - offset;
        map[size_t(p - from)] = (src >= 0 && src < sourceSize) ? int(src) : -1;
    }
    return map;
}

} // namespace tg::raster::detail
