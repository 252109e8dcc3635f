// The drawing records of the metafile canvas: figures, text and bitmaps.
#include "metafile/MetafileCanvas.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace tg::metafile {

namespace {

// Multiplying radians by this gives degrees. Dividing degrees by it gives radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Angles as QPainterPath::arcTo takes them: counterclockwise on a y-down surface, measured on the
// circle the ellipse is stretched from, so a radial through p meets the ellipse where GDI's does.
double ellipseAngle(const QRectF &box, QPointF p)
{
    const QPointF c = box.center();
    // The y offset is negated because the surface runs y-down, and both offsets are scaled to the
    // unit circle. For box (0,0,200,100) with centre (100,50), the point (200,0) gives atan2(1, 1)
    // = 45 degrees.
    return std::atan2(-(p.y() - c.y()) / (box.height() / 2), (p.x() - c.x()) / (box.width() / 2)) * kDegrees;
}

QPointF ellipsePoint(const QRectF &box, double degrees)
{
    const double a = degrees / kDegrees;
    // This is the inverse of ellipseAngle: it maps an angle on the unit circle back onto the
    // ellipse, with y again negated for the y-down surface.
    return box.center() + QPointF(box.width() / 2 * std::cos(a), -box.height() / 2 * std::sin(a));
}

// Equal start and end radials make a whole ellipse.
double sweepBetween(double from, double to, bool clockwise)
{
    // From 0 to 90, counterclockwise gives 90 and clockwise gives 90 - 360 = -270. From 30 to 30
    // gives 360, or -360 when clockwise.
    double sweep = to - from;
    if (!clockwise && sweep <= 0)
        sweep += 360;
    else if (clockwise && sweep >= 0)
        sweep -= 360;
    return sweep;
}

QPainterPath openPolyline(QPointF start, const QPolygonF &points)
{
    QPainterPath path(start);
    for (const QPointF &p : points)
        path.lineTo(p);
    return path;
}

// Bezier points come in threes after the start; a short last group is dropped, as GDI refuses it.
void appendBeziers(QPainterPath &path, const QPolygonF &points, qsizetype first)
{
    // For 7 points with first 1, this draws two curves, from points 1-3 and 4-6.
    for (qsizetype i = first; i + 2 < points.size(); i += 3)
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
}

} // namespace

void Canvas::moveTo(QPointF p)
{
    // Inside a path the point starts a new figure in picture pixels, and m_figureOpen lets the
    // lines that follow continue it. Outside a path only the current position moves.
    if (m_pathOpen) {
        m_path.moveTo(transform().map(p));
        m_figureOpen = true;
    }
    m_state.current = p;
}

void Canvas::lineTo(QPointF p)
{
    if (m_pathOpen)
        pathLineTo(transform(), p);
    else
        draw(openPolyline(m_state.current, QPolygonF{p}), false, true);
    m_state.current = p;
}

void Canvas::polyline(const QPolygonF &points)
{
    if (points.size() < 2)
        return;
    // The current position is neither used nor moved.
    draw(openPolyline(points.front(), points.mid(1)), false, true);
}

void Canvas::polylineTo(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    if (m_pathOpen) {
        const QTransform xf = transform();
        for (const QPointF &p : points) {
            pathLineTo(xf, p);
            // The current position follows each point, so it ends on the last one.
            m_state.current = p;
        }
        return;
    }
    draw(openPolyline(m_state.current, points), false, true);
    m_state.current = points.back();
}

void Canvas::polygon(const QPolygonF &points)
{
    // With fewer than two points nothing is drawn. Otherwise the figure is closed, uses the
    // state's fill rule, and is both filled and stroked.
    if (points.size() < 2)
        return;
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    path.setFillRule(m_state.fillRule);
    draw(path, true, true);
}

void Canvas::polyPolygon(const std::vector<QPolygonF> &polygons)
{
    QPainterPath path;
    for (const QPolygonF &points : polygons)
        if (points.size() >= 2) {
            path.addPolygon(points);
            path.closeSubpath();
        }
    path.setFillRule(m_state.fillRule);
    draw(path, true, true);
}

void Canvas::polyBezier(const QPolygonF &points)
{
    // Four points are the start plus one curve. With 6 points one curve is drawn and the last two
    // points are dropped.
    if (points.size() < 4)
        return;
    QPainterPath path(points.front());
    appendBeziers(path, points, 1);
    draw(path, false, true);
}

void Canvas::polyBezierTo(const QPolygonF &points)
{
    if (points.size() < 3)
        return;
    // Only whole groups of three count. Seven points give used = 6, so the current position
    // becomes points[5].
    const qsizetype used = points.size() / 3 * 3;
    if (m_pathOpen) {
        const QTransform xf = transform();
        // With no figure open, the curves start at the current position, mapped to picture pixels
        // like the points.
        if (!m_figureOpen) {
            m_path.moveTo(xf.map(m_state.current));
            m_figureOpen = true;
        }
        appendBeziers(m_path, xf.map(points), 0);
    } else {
        QPainterPath path(m_state.current);
        appendBeziers(path, points, 0);
        draw(path, false, true);
    }
    m_state.current = points[used - 1];
}

void Canvas::polyDraw(const QPolygonF &points, const std::vector<uint8_t> &types)
{
    enum : uint8_t { CloseFigure = 1, LineTo = 2, BezierTo = 4, MoveTo = 6 };
    QPainterPath path(m_state.current);
    // This stops at whichever list is shorter. The close-figure bit is masked off before the type
    // is tested.
    for (qsizetype i = 0; i < points.size() && size_t(i) < types.size(); ++i) {
        const uint8_t type = types[size_t(i)] & ~CloseFigure;
        if (type == MoveTo) {
            path.moveTo(points[i]);
        } else if (type == LineTo) {
            path.lineTo(points[i]);
        } else if (type == BezierTo && i + 2 < points.size()) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
            i += 2;
        }
        if (types[size_t(i)] & CloseFigure)
            path.closeSubpath();
    }
    // The current position becomes the last point even when that point was skipped.
    if (!points.isEmpty())
        m_state.current = points.back();
    draw(path, false, true);
}

void Canvas::rectangle(const QRectF &box)
{
    QPainterPath path;
    // Normalizing lets a box with negative width or height still produce the same shape.
    path.addRect(box.normalized());
    draw(path, true, true);
}

void Canvas::roundRect(const QRectF &box, QSizeF corner)
{
    QPainterPath path;
    // The corner size is the whole corner ellipse, so it is halved into radii, with any sign
    // dropped.
    path.addRoundedRect(box.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    draw(path, true, true);
}

void Canvas::ellipse(const QRectF &box)
{
    QPainterPath path;
    path.addEllipse(box.normalized());
    draw(path, true, true);
}

void Canvas::arc(ArcKind kind, const QRectF &rawBox, QPointF start, QPointF end)
{
    const QRectF box = rawBox.normalized();
    // A box with no area draws nothing.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const double from = ellipseAngle(box, start);
    const double sweep = sweepBetween(from, ellipseAngle(box, end), m_state.clockwise);
    QPainterPath path;
    // A pie starts at the centre, so closing adds both radial edges. A chord starts on the
    // ellipse, so closing adds the straight chord. An arc stays open and is only stroked.
    if (kind == ArcKind::Pie)
        path.moveTo(box.center());
    else
        path.arcMoveTo(box, from);
    path.arcTo(box, from, sweep);
    if (kind != ArcKind::Arc)
        path.closeSubpath();
    draw(path, kind != ArcKind::Arc, true);
}

void Canvas::arcTo(const QRectF &rawBox, QPointF start, QPointF end)
{
    const QRectF box = rawBox.normalized();
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const double from = ellipseAngle(box, start);
    const double sweep = sweepBetween(from, ellipseAngle(box, end), m_state.clockwise);
    const QPointF arcStart = ellipsePoint(box, from);
    // A line from the current position to the arc's start comes first, either drawn or added to
    // the path.
    lineTo(arcStart);
    QPainterPath path(arcStart);
    path.arcTo(box, from, sweep);
    if (m_pathOpen) {
        // connectPath joins the arc to the line that lineTo just added, so both form one figure.
        m_path.connectPath(transform().map(path));
        m_figureOpen = true;
    } else {
        draw(path, false, true);
    }
    m_state.current = ellipsePoint(box, from + sweep);
}

void Canvas::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    // The !(radius > 0) test also refuses a NaN radius.
    if (!(radius > 0) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return;
    const QRectF box(centre - QPointF(radius, radius), centre + QPointF(radius, radius));
    // A sweep of 720 becomes 360, so the circle is traced at most once.
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0);
    const QPointF arcStart = ellipsePoint(box, startDegrees);
    lineTo(arcStart);
    QPainterPath path(arcStart);
    path.arcTo(box, startDegrees, sweep);
    if (m_pathOpen) {
        m_path.connectPath(transform().map(path));
        m_figureOpen = true;
    } else {
        draw(path, false, true);
    }
    m_state.current = ellipsePoint(box, startDegrees + sweep);
}

void Canvas::setPixel(QPointF p, const QColor &colour)
{
    if (m_pathOpen || !prepare())
        return;
    const QPointF d = transform().map(p);
    // The mapped point is floored to the picture pixel that contains it. That one pixel is filled
    // whatever the scale.
    m_painter.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), colour);
}

void Canvas::fillRegion(const std::vector<QRectF> &logicalRects, const Brush &brush)
{
    if (m_pathOpen || !prepare())
        return;
    QPainterPath path;
    for (const QRectF &r : logicalRects)
        path.addRect(r.normalized());
    // The brush given with the record is used, not the selected one. When it converts to NoBrush,
    // nothing is filled.
    const QBrush b = qBrush(brush);
    if (b.style() != Qt::NoBrush)
        m_painter.fillPath(transform().map(path), b);
}

// ---- text ---------------------------------------------------------------------------------------

void Canvas::text(const Text &t)
{
    if (m_pathOpen || !prepare())
        return;
    const QTransform xf = transform();
    const DcState &s = m_state;
    m_painter.save();
    // The opaque box fills with the background colour before any clip is set, and even for an
    // empty string.
    if (t.box && (t.options & gdi::TextOpaque)) {
        QPainterPath box;
        box.addPolygon(xf.map(QPolygonF(t.box->normalized())));
        m_painter.fillPath(box, s.bkColour);
    }
    if (t.box && (t.options & gdi::TextClipped))
        m_painter.setClipRegion(regionFor(*t.box), Qt::IntersectClip);
    if (t.string.isEmpty()) {
        m_painter.restore();
        return;
    }

    const double xScale = std::hypot(xf.m11(), xf.m12());
    const double yScale = std::hypot(xf.m21(), xf.m22());
    QFont font(s.font.face.isEmpty() ? QStringLiteral("Arial") : s.font.face);
    // A height of -12 under yScale 2 gives 24 pixels.
    double em = 16; // the size a zero height asks for, in picture pixels
    if (s.font.height < 0) {
        em = -double(s.font.height) * yScale;
    } else if (s.font.height > 0) {
        // A positive height is the whole cell, ascent plus descent.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        // The font is measured at 100 pixels. If its ascent plus descent is 120, then a height of
        // 20 at scale 1 gives 20 * 100 / 120, about 17 pixels.
        em = s.font.height * yScale * 100 / std::max(1.0, fm.ascent() + fm.descent());
    }
    // The size is capped at twice the picture's longer side plus 16. A 1000 x 500 picture allows
    // 2016 pixels.
    const double largest = 2.0 * std::max(m_image.width(), m_image.height()) + 16;
    font.setPixelSize(int(std::lround(std::clamp(em, 1.0, largest))));
    font.setWeight(QFont::Weight(std::clamp(s.font.weight == 0 ? 400 : s.font.weight, 1, 1000)));
    font.setItalic(s.font.italic);
    font.setUnderline(s.font.underline);
    font.setStrikeOut(s.font.strikeOut);
    const QFontMetricsF fm(font);

    std::vector<double> advances;
    double width = 0;
    // Per-character advances are used only when there is exactly one per character. Otherwise the
    // font measures the whole string.
    if (t.advances.size() == size_t(t.string.size())) {
        for (double a : t.advances) {
            advances.push_back(a * xScale);
            width += advances.back();
        }
    } else {
        width = fm.horizontalAdvance(t.string);
    }

    const QPointF reference = (s.textAlign & gdi::AlignUpdateCp) ? s.current : t.reference;
    double degrees = s.font.escapement / 10.0;
    // In advanced graphics mode, the world rotation is taken off the escapement, so the text
    // follows the transform.
    if (t.advancedGraphics)
        degrees -= std::atan2(xf.m12(), xf.m11()) * kDegrees;
    // The alignment masks overlap. Right is 2 and centre is 6. Bottom is 8 and baseline is 24, and
    // zero means top.
    const uint32_t horizontal = s.textAlign & gdi::AlignCenter;
    const uint32_t vertical = s.textAlign & gdi::AlignBaseline;
    const double left = horizontal == gdi::AlignCenter  ? -width / 2
                        : horizontal == gdi::AlignRight ? -width
                                                        : 0;
    const double baseline = vertical == gdi::AlignBaseline ? 0
                            : vertical == gdi::AlignBottom ? -fm.descent()
                                                           : fm.ascent();

    m_painter.translate(xf.map(reference));
    // Escapement is counterclockwise, but the surface is y-down, so the rotation is negated.
    m_painter.rotate(-degrees);
    if (s.bkOpaque)
        m_painter.fillRect(QRectF(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent()),
                           s.bkColour);
    m_painter.setBackgroundMode(Qt::TransparentMode);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setFont(font);
    m_painter.setPen(s.textColour);
    if (advances.empty()) {
        m_painter.drawText(QPointF(left, baseline), t.string);
    } else {
        double x = left;
        for (qsizetype i = 0; i < t.string.size(); ++i) {
            m_painter.drawText(QPointF(x, baseline), QString(t.string[i]));
            x += advances[size_t(i)];
        }
    }
    m_painter.restore();
    if (s.textAlign & gdi::AlignUpdateCp)
        m_state.current = reference + QPointF(xScale > 0 ? width / xScale : 0, 0);
}

// ---- bitmaps ------------------------------------------------------------------------------------

void Canvas::bitmap(const QRectF &dest, const QImage &image, const QRectF &src, uint32_t rop)
{
    if (m_pathOpen || image.isNull() || dest.width() == 0 || dest.height() == 0)
        return;
    // A source rectangle with no area stands for the whole bitmap. Otherwise the source is cut to
    // the bitmap's bounds.
    const QRectF from =
        src.width() > 0 && src.height() > 0 ? src.intersected(image.rect()) : QRectF(image.rect());
    if (from.isEmpty() || !prepare())
        return;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Raster operations not listed here, SrcCopy among them, are drawn with plain SourceOver.
    switch (rop) {
    case gdi::SrcPaint:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case gdi::SrcAnd:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case gdi::SrcInvert:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case gdi::NotSrcCopy:
        mode = QPainter::RasterOp_NotSource;
        break;
    default:
        break;
    }
    m_painter.setCompositionMode(mode);
    // The source rectangle lands on dest; negative sizes mirror it.
    m_painter.setTransform(QTransform::fromTranslate(-from.x(), -from.y()) *
                           QTransform::fromScale(dest.width() / from.width(), dest.height() / from.height()) *
                           QTransform::fromTranslate(dest.x(), dest.y()) * transform());
    m_painter.drawImage(from.topLeft(), image, from);
    m_painter.resetTransform();
}

void Canvas::patBlt(const QRectF &dest, uint32_t rop)
{
    if (m_pathOpen || !prepare())
        return;
    QPainterPath area;
    area.addPolygon(transform().map(QPolygonF(dest.normalized())));
    switch (rop) {
    case gdi::PatCopy:
        fillDevicePath(area);
        break;
    case gdi::Blackness:
        m_painter.fillPath(area, Qt::black);
        break;
    case gdi::Whiteness:
        m_painter.fillPath(area, Qt::white);
        break;
    case gdi::DstInvert:
        // NotDestination ignores the black source and inverts the pixels underneath.
        m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        m_painter.fillPath(area, Qt::black);
        break;
    case gdi::PatInvert:
        // The selected brush is XORed into the picture.
        m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        fillDevicePath(area);
        break;
    default:
        // Any other raster operation draws nothing.
        break;
    }
}

} // namespace tg::metafile
