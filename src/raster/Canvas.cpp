#include "raster/Canvas.h"

#include "raster/CanvasGeometry.h"
#include "raster/FloodFill.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tg::raster {

using detail::i128;
using detail::i64;

namespace {

inline void putPixel(uint8_t *p, Rgb c)
{
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

/// Sets the pixels x in [left, right] of row y, clipped to the picture.
void fillSpan(Picture &picture, i64 y, i64 left, i64 right, Rgb c)
{
    if (y < 0 || y >= picture.height())
        return;
    left = std::max<i64>(left, 0);
    right = std::min<i64>(right, picture.width() - 1);
    if (left > right)
        return;
    uint8_t *p = picture.row(int(y)) + size_t(left) * 3;
    if (c.r == c.g && c.g == c.b) {
        std::memset(p, c.r, size_t(right - left + 1) * 3);
        return;
    }
    for (i64 x = left; x <= right; ++x, p += 3)
        putPixel(p, c);
}

/// Rounds (half to even) to the nearest int, clamped so the conversion is always defined.
int toInt(double v)
{
    return int(std::clamp(std::nearbyint(v), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

} // namespace

// ---------------------------------------------------------------------------
// Lines

void Canvas::lineTo(int x, int y)
{
    const QPoint a = m_pos - m_lineOrigin, b = QPoint(x, y) - m_lineOrigin;
    if (m_penWidth <= 1)
        thinLine(a.x(), a.y(), b.x(), b.y(), m_penColour);
    else
        wideLine(a.x(), a.y(), b.x(), b.y(), m_penColour, m_penWidth);
    m_pos = QPoint(x, y);
}

void Canvas::thinLine(int x1, int y1, int x2, int y2, Rgb c)
{
    Picture &pic = *m_picture;
    const i64 dx = i64(x2) - x1, dy = i64(y2) - y1;
    const i64 adx = std::abs(dx), ady = std::abs(dy);
    if ((adx == 0 && ady == 0) || pic.isEmpty())
        return;

    // Step along the major axis. After i steps the minor offset is i * minor / major rounded,
    // halves toward the start: exactly what the usual error-term loop gives, but computable for
    // any i, so a line that starts far off the picture is entered directly instead of walked.
    const bool xMajor = adx >= ady;
    const i64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
    const i64 majStart = xMajor ? x1 : y1, minStart = xMajor ? y1 : x1;
    const i64 majStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const i64 minStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const i64 majLimit = xMajor ? pic.width() : pic.height();
    const i64 minLimit = xMajor ? pic.height() : pic.width();

    // Steps 0 .. major - 1: the end pixel (step major) is never set.
    i64 first = 0, last = major - 1;
    if (majStep > 0) {
        first = std::max(first, -majStart);
        last = std::min(last, majLimit - 1 - majStart);
    } else {
        first = std::max(first, majStart - (majLimit - 1));
        last = std::min(last, majStart);
    }
    if (first > last)
        return;

    const i64 twoMajor = 2 * major, twoMinor = 2 * minor;
    if (x1 >= 0 && x2 >= 0 && y1 >= 0 && y2 >= 0 && x1 < pic.width() && x2 < pic.width() && y1 < pic.height() &&
        y2 < pic.height()) {
        // Both ends on the picture (most lines of a grid): every step is too, so nothing is checked.
        const ptrdiff_t row = ptrdiff_t(pic.rowBytes());
        const ptrdiff_t majorStride = xMajor ? 3 * majStep : row * majStep;
        const ptrdiff_t minorStride = xMajor ? row * minStep : 3 * minStep;
        uint8_t *p = pic.row(y1) + size_t(x1) * 3;
        i64 rem = major - 1;
        for (i64 i = 0;;) {
            putPixel(p, c);
            if (++i == major)
                return; // the end pixel is not set, and p never points past the picture
            rem += twoMinor;
            if (rem >= twoMajor) {
                rem -= twoMajor;
                p += minorStride;
            }
            p += majorStride;
        }
    }
    // The minor offset at the first step and what is left over; most lines start on the picture
    // (no division), and the rest mostly fit 64 bits (a 128-bit division costs many times more).
    i64 m = 0, rem = major - 1;
    if (first > 0 && first < (i64(1) << 31) && minor < (i64(1) << 31)) {
        const i64 numerator = 2 * first * minor + major - 1;
        m = numerator / twoMajor;
        rem = numerator % twoMajor;
    } else if (first > 0) {
        const i128 numerator = i128(2) * first * minor + major - 1;
        m = i64(numerator / twoMajor);
        rem = i64(numerator % twoMajor);
    }
    for (i64 i = first; i <= last; ++i) {
        const i64 b = minStart + minStep * m;
        if (b >= 0 && b < minLimit) {
            const i64 a = majStart + majStep * i;
            if (xMajor)
                putPixel(pic.row(int(b)) + size_t(a) * 3, c);
            else
                putPixel(pic.row(int(a)) + size_t(b) * 3, c);
        } else if ((minStep > 0 && b >= minLimit) || (minStep < 0 && b < 0)) {
            break; // left the picture for good
        }
        rem += twoMinor;
        if (rem >= twoMajor) {
            rem -= twoMajor;
            ++m;
        }
    }
}

void Canvas::wideLine(int x1, int y1, int x2, int y2, Rgb c, int width)
{
    Picture &pic = *m_picture;
    if (pic.isEmpty())
        return;
    const i64 dx = i64(x2) - x1, dy = i64(y2) - y1;
    if (std::abs(dx) <= kStepReach && std::abs(dy) <= kStepReach && width <= kStepCacheWidth) {
        // A step of a pixel or two, as a fine curve drawn in many steps is made of: the same pixels
        // around any start point, so each such step is worked out once per pen width.
        if (m_stepWidth != width) {
            for (auto &rows : m_stepRows)
                rows.clear();
            m_stepWidth = width;
        }
        const int centre = width + kStepReach;
        auto &rows = m_stepRows[size_t((dy + kStepReach) * (2 * kStepReach + 1) + dx + kStepReach)];
        if (rows.empty()) {
            // The step from the middle of a square that holds all of it.
            const int side = 2 * centre + 1;
            const auto stroke = detail::Capsule::make(centre, centre, centre + dx, centre + dy, width, side, side);
            rows.assign(size_t(side), {0, -1});
            for (i64 y = 0; y < side; ++y) {
                const detail::Span s = stroke->span(y, side);
                if (!s.isEmpty())
                    rows[size_t(y)] = {s.left - centre, s.right - centre};
            }
        }
        for (i64 r = 0; r < i64(rows.size()); ++r) {
            const auto [left, right] = rows[size_t(r)];
            if (left <= right)
                fillSpan(pic, y1 + r - centre, x1 + left, x1 + right, c);
        }
        return;
    }
    const auto capsule = detail::Capsule::make(x1, y1, x2, y2, width, pic.width(), pic.height());
    if (!capsule)
        return;
    const auto [rowLo, rowHi] = capsule->rows(pic.height());
    for (i64 y = rowLo; y <= rowHi; ++y) {
        const detail::Span s = capsule->span(y, pic.width());
        fillSpan(pic, y, s.left, s.right, c);
    }
}

void Canvas::polyline(const std::vector<QPoint> &points)
{
    joinedLines(points, m_lineOrigin);
}

void Canvas::joinedLines(const std::vector<QPoint> &points, QPoint origin)
{
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPoint a = points[i] - origin, b = points[i + 1] - origin;
        if (m_penWidth <= 1)
            thinLine(a.x(), a.y(), b.x(), b.y(), m_penColour);
        else
            wideLine(a.x(), a.y(), b.x(), b.y(), m_penColour, m_penWidth);
    }
}

void Canvas::polyBezier(const std::vector<QPoint> &points)
{
    if (points.size() < 4)
        return;
    std::vector<QPoint> flat{points[0]};
    for (size_t k = 0; k + 3 < points.size(); k += 3) {
        const QPointF p0 = points[k], p1 = points[k + 1], p2 = points[k + 2], p3 = points[k + 3];
        const auto len = [](QPointF d) { return std::hypot(d.x(), d.y()); };
        // About one segment per four pixels of control polygon keeps the chords well under
        // half a pixel from the curve for the shapes drawn here.
        const double length = len(p1 - p0) + len(p2 - p1) + len(p3 - p2);
        const int steps = int(std::clamp(std::ceil(length / 4.0), 1.0, 4096.0));
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps, u = 1.0 - t;
            const QPointF p = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            const QPoint q(toInt(p.x()), toInt(p.y()));
            if (q != flat.back())
                flat.push_back(q);
        }
    }
    polyline(flat);
}

// ---------------------------------------------------------------------------
// Shapes

void Canvas::fillRect(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const i64 top = std::max(y1, 0), bottom = std::min(y2, m_picture->height());
    for (i64 y = top; y < bottom; ++y)
        fillSpan(*m_picture, y, x1, i64(x2) - 1, m_brushColour);
}

void Canvas::rectangle(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (x1 == x2 || y1 == y2)
        return;
    if (!m_brushClear)
        fillRect(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
    const int right = x2 - 1, bottom = y2 - 1;
    if (m_penWidth > 1) {
        polygonOutline({QPoint(x1, y1), QPoint(right, y1), QPoint(right, bottom), QPoint(x1, bottom)});
        return;
    }
    Picture &pic = *m_picture;
    fillSpan(pic, y1, x1, right, m_penColour);
    fillSpan(pic, bottom, x1, right, m_penColour);
    const i64 top = std::max(y1, 0), end = std::min(bottom, pic.height() - 1);
    for (i64 y = top; y <= end; ++y) {
        fillSpan(pic, y, x1, x1, m_penColour);
        fillSpan(pic, y, right, right, m_penColour);
    }
}

void Canvas::ellipse(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const detail::EllipseRows shape(x1, y1, i64(x2) - x1, i64(y2) - y1);
    if (shape.isEmpty())
        return;
    if (m_penWidth > 1) {
        // A wide stroke runs along the curve through the outermost pixel centres; the brush
        // fills what lies inside that curve, so none of it shows outside the stroke.
        polygon(shape.outlinePoints());
        return;
    }
    Picture &pic = *m_picture;
    const i64 top = std::max<i64>(y1, 0), bottom = std::min<i64>(i64(y2) - 1, pic.height() - 1);
    for (i64 y = top; y <= bottom; ++y) {
        const detail::Span row = shape.span(y);
        // The outline is every pixel of the shape with a side neighbour outside it. Whatever
        // enters the shape through a side must cross it, so a four-connected border fill
        // started outside never reaches the inside.
        const detail::Span up = shape.span(y - 1), down = shape.span(y + 1);
        const i64 innerLeft = std::max({row.left + 1, up.left, down.left});
        const i64 innerRight = std::min({row.right - 1, up.right, down.right});
        if (up.isEmpty() || down.isEmpty() || innerLeft > innerRight) {
            fillSpan(pic, y, row.left, row.right, m_penColour);
            continue;
        }
        fillSpan(pic, y, row.left, innerLeft - 1, m_penColour);
        fillSpan(pic, y, innerRight + 1, row.right, m_penColour);
        if (!m_brushClear)
            fillSpan(pic, y, innerLeft, innerRight, m_brushColour);
    }
}

void Canvas::polygon(const std::vector<QPoint> &points)
{
    if (points.empty())
        return;
    if (!m_brushClear && points.size() >= 3) {
        Picture &pic = *m_picture;
        const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                      [](QPoint a, QPoint b) { return a.y() < b.y(); });
        const i64 top = std::max(minY->y(), 0), bottom = std::min(maxY->y(), pic.height() - 1);
        std::vector<i64> crossings;
        for (i64 y = top; y <= bottom; ++y) {
            detail::scanlineCrossings(points, y, crossings);
            // Alternate rule: pixels between the first and second crossing, third and fourth, ...
            for (size_t k = 0; k + 1 < crossings.size(); k += 2)
                fillSpan(pic, y, crossings[k], crossings[k + 1] - 1, m_brushColour);
        }
    }
    polygonOutline(points);
}

void Canvas::polygonOutline(const std::vector<QPoint> &points)
{
    if (points.empty())
        return;
    std::vector<QPoint> closed = points;
    closed.push_back(points.front());
    joinedLines(closed, QPoint());
}

void Canvas::floodFill(int x, int y, Rgb border)
{
    if (!m_brushClear)
        borderFill(*m_picture, x, y, border, m_brushColour);
}

// ---------------------------------------------------------------------------
// Copies

void Canvas::draw(int x, int y, const Picture &source)
{
    if (&source == m_picture) {
        const Picture copy = source;
        draw(x, y, copy);
        return;
    }
    Picture &pic = *m_picture;
    const i64 left = std::max<i64>(x, 0), right = std::min<i64>(i64(x) + source.width(), pic.width());
    const i64 top = std::max<i64>(y, 0), bottom = std::min<i64>(i64(y) + source.height(), pic.height());
    if (left >= right)
        return;
    for (i64 row = top; row < bottom; ++row)
        std::memcpy(pic.row(int(row)) + size_t(left) * 3, source.row(int(row - y)) + size_t(left - x) * 3,
                    size_t(right - left) * 3);
}

void Canvas::copyRect(int dx1, int dy1, int dx2, int dy2, const Picture &source, int sx1, int sy1, int sx2,
                      int sy2)
{
    if (&source == m_picture) {
        const Picture copy = source;
        copyRect(dx1, dy1, dx2, dy2, copy, sx1, sy1, sx2, sy2);
        return;
    }
    // For every visible destination column and row, the source column and row its centre falls
    // in, or -1 where that lies off the source (such pixels are left as they are).
    const std::vector<int> columns =
        detail::stretchMap(dx1, dx2, sx1, sx2, m_picture->width(), source.width());
    const std::vector<int> rows =
        detail::stretchMap(dy1, dy2, sy1, sy2, m_picture->height(), source.height());
    if (columns.empty() || rows.empty())
        return;
    const int left = std::min(dx1, dx2) < 0 ? 0 : std::min(dx1, dx2);
    const int top = std::min(dy1, dy2) < 0 ? 0 : std::min(dy1, dy2);
    for (size_t j = 0; j < rows.size(); ++j) {
        if (rows[j] < 0)
            continue;
        const uint8_t *from = source.row(rows[j]);
        uint8_t *to = m_picture->row(top + int(j)) + size_t(left) * 3;
        for (size_t i = 0; i < columns.size(); ++i, to += 3) {
            if (columns[i] >= 0)
                std::memcpy(to, from + size_t(columns[i]) * 3, 3);
        }
    }
}

void Canvas::stretchDraw(int x1, int y1, int x2, int y2, const Picture &source)
{
    copyRect(x1, y1, x2, y2, source, 0, 0, source.width(), source.height());
}

// ---------------------------------------------------------------------------
// Text

QFont Canvas::textFont() const
{
    // Text must come out in exactly the font colour: no smoothed edges.
    QFont f = m_font;
    f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::NoAntialias));
    return f;
}

QSize Canvas::textExtent(const QString &text) const
{
    const QFontMetrics metrics(textFont());
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void Canvas::textOut(int x, int y, const QString &text)
{
    Picture &pic = *m_picture;
    if (text.isEmpty() || pic.isEmpty())
        return;
    const QFont font = textFont();
    const QFontMetrics metrics(font);
    // Everything the glyphs may touch, relative to the top-left corner given: the cell box
    // and the ink (which overhangs it for italics and some accents), plus a little slack.
    const QRect ink = metrics.boundingRect(text).translated(0, metrics.ascent());
    const QRect reach =
        QRect(0, 0, metrics.horizontalAdvance(text), metrics.height()).united(ink).adjusted(-2, -2, 2, 2);
    const i64 left = std::max<i64>(i64(x) + reach.left(), 0);
    const i64 top = std::max<i64>(i64(y) + reach.top(), 0);
    const i64 right = std::min<i64>(i64(x) + reach.left() + reach.width(), pic.width());
    const i64 bottom = std::min<i64>(i64(y) + reach.top() + reach.height(), pic.height());
    if (left >= right || top >= bottom)
        return;

    // Glyphs go onto a transparent layer first; every pixel they cover then takes the font
    // colour, and the picture keeps whatever was behind the rest.
    QImage layer(int(right - left), int(bottom - top), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(int(i64(x) - left), int(i64(y) + metrics.ascent() - top)), text);
    }
    for (int row = 0; row < layer.height(); ++row) {
        const auto *src = reinterpret_cast<const QRgb *>(layer.constScanLine(row));
        uint8_t *dst = pic.row(int(top) + row) + size_t(left) * 3;
        for (int col = 0; col < layer.width(); ++col, dst += 3) {
            if (qAlpha(src[col]) >= 128)
                putPixel(dst, m_fontColour);
        }
    }
}

} // namespace tg::raster
