/*
 * Draws metafile records onto a QImage through one QPainter. It keeps a device-context state (pen,
 * brush, font, mapping, clip, raster op) with a stack of saved copies, a table of created objects
 * and a path being recorded. Each drawing call maps logical geometry through the world transform
 * and then the page transform. While a path is open, the mapped geometry is added to that path.
 * Otherwise prepare() sets the clip, background and composition mode before the geometry is filled
 * and stroked in output pixels. Clip changes are built as pixel regions and only marked dirty, so
 * the painter receives them at the next prepare().
 */
#include "metafile/MetafileCanvas.h"

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace tg::metafile {

namespace {

// Coordinates beyond this are clamped before they become integer pixels.
constexpr double kFarAway = double(1 << 28);

// Clamping to ±2^28 before lround keeps the result inside int range, so 1e12 becomes 268435456
// rather than an out-of-range conversion.
int clampedPixel(double v)
{
    return int(std::lround(std::clamp(v, -kFarAway, kFarAway)));
}

} // namespace

QString damagedMessage(const QString &name, const QString &why)
{
    return QStringLiteral("%1: the metafile is damaged (%2)").arg(name, why);
}

QString incompleteMessage(const QString &name)
{
    return QStringLiteral("%1: the metafile is incomplete (it ends before its end-of-file record)").arg(name);
}

// Non-positive sizes are refused. The size test divides instead of multiplying, so w*h cannot
// overflow: with h = 10000 the bound is 10000, so w = 10000 (exactly 100 million pixels) passes
// and w = 10001 is refused.
Drawing blankPicture(qint64 w, qint64 h, const QString &name)
{
    if (w <= 0 || h <= 0)
        return Drawing::refused(QStringLiteral("%1: the picture has no pixels").arg(name));
    if (w > kMaxPixels / h)
        return Drawing::refused(
            QStringLiteral(
                "%1: the picture is too large (%2 x %3 pixels; at most %4 million pixels are allowed)")
                .arg(name)
                .arg(w)
                .arg(h)
                .arg(kMaxPixels / 1'000'000));
    // The narrowing to int is exact because w and h each stay at or below kMaxPixels here; a null
    // image means the allocation failed.
    QImage image(int(w), int(h), QImage::Format_RGB32);
    if (image.isNull())
        return Drawing::refused(
            QStringLiteral("%1: not enough memory for a picture of %2 x %3 pixels").arg(name).arg(w).arg(h));
    // A Format_RGB32 image starts with undefined contents, so it is filled with white before
    // anything draws on it.
    image.fill(Qt::white);
    return Drawing{std::move(image), QString()};
}

Canvas::Canvas(QImage &image, Mapping mapping, QTransform deviceToOutput, QPointF pixelsPerMm)
    : m_image(image), m_painter(&image), m_mapping(mapping), m_deviceToOutput(deviceToOutput),
      m_pixelsPerMm(pixelsPerMm)
{
    // Metafiles draw with hard edges, like the device they were made for; only text is smoothed.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
}

// Qt composes left to right, so a point is first shifted by minus the window origin, then scaled,
// then shifted by the viewport origin, and finally mapped by deviceToOutput. In WindowToOutput
// mode the window is stretched over the whole image: a 1000x500 window on a 200x100 image scales
// by 0.2 on both axes.
QTransform Canvas::pageTransform() const
{
    const DcState &s = m_state;
    const QTransform toWindow = QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y());
    if (m_mapping == Mapping::WindowToOutput)
        return toWindow * QTransform::fromScale(m_image.width() / s.windowExt.width(),
                                                m_image.height() / s.windowExt.height());
    // Map modes not listed below keep one logical unit per device unit.
    double sx = 1;
    double sy = 1;
    // The fixed modes count y upwards; their unit in millimetres meets the reference device here.
    auto metric = [&](double mm) {
        sx = mm * m_pixelsPerMm.x();
        sy = -mm * m_pixelsPerMm.y();
    };
    switch (s.mapMode) {
    case gdi::MapLoMetric:
        // With 3.78 pixels per millimetre, a 0.1 mm unit gives sx = 0.378 and sy = -0.378.
        metric(0.1);
        break;
    case gdi::MapHiMetric:
        metric(0.01);
        break;
    case gdi::MapLoEnglish:
        metric(0.254);
        break;
    case gdi::MapHiEnglish:
        metric(0.0254);
        break;
    case gdi::MapTwips:
        // A twip is 1/1440 inch, which is about 0.0176 mm.
        metric(25.4 / 1440);
        break;
    case gdi::MapIsotropic:
    case gdi::MapAnisotropic:
        sx = s.viewportExt.width() / s.windowExt.width();
        sy = s.viewportExt.height() / s.windowExt.height();
        if (s.mapMode == gdi::MapIsotropic) {
            // Isotropic mode gives both axes the smaller magnitude and keeps each sign, so sx = 2,
            // sy = -3 becomes 2, -2.
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default:
        break;
    }
    return toWindow * QTransform::fromScale(sx, sy) *
           QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y()) * m_deviceToOutput;
}

QTransform Canvas::transform() const
{
    // The world transform is applied before the page transform.
    return m_state.world * pageTransform();
}

// Only the six affine terms are tested.
bool isFinite(const QTransform &t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

double Canvas::penScale(const QTransform &xf) const
{
    // Takes the square root of the determinant's magnitude, which is the mean linear scale: scales
    // of 2 and 8 give 4.
    return std::sqrt(std::abs(xf.m11() * xf.m22() - xf.m12() * xf.m21()));
}

QPen Canvas::qPen(const QTransform &xf) const
{
    const Pen &p = m_state.pen;
    if (p.style == gdi::PenNull)
        return Qt::NoPen;
    // Wider than the picture draws nothing more; keep the stroker's work bounded.
    const double limit = 4.0 * std::max(m_image.width(), m_image.height()) + 16;
    // Cosmetic pens stay one pixel wide. Other widths are clamped to at least 1 and to the limit,
    // which is 4016 on a 1000x500 image.
    const double width = p.cosmetic ? 1.0 : std::clamp(p.width * penScale(xf), 1.0, limit);
    static constexpr Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                              Qt::DashDotDotLine};
    // A style index past the table falls back to a solid line.
    const Qt::PenStyle style = p.style < std::size(styles) ? styles[p.style] : Qt::SolidLine;
    return QPen(QBrush(p.colour), width, style, p.cap, p.join);
}

QBrush Canvas::qBrush(const Brush &b) const
{
    switch (b.style) {
    case gdi::BrushNull:
        return Qt::NoBrush;
    case gdi::BrushHatched: {
        static constexpr Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                     Qt::FDiagPattern, Qt::BDiagPattern,
                                                     Qt::CrossPattern, Qt::DiagCrossPattern};
        // A hatch index outside the six known patterns becomes a solid fill. For styles not named
        // in this switch, the brush uses its pattern image when it has one and its colour
        // otherwise.
        return QBrush(b.colour, b.hatch < std::size(hatches) ? hatches[b.hatch] : Qt::SolidPattern);
    }
    case gdi::BrushSolid:
        return QBrush(b.colour);
    default:
        return b.pattern.isNull() ? QBrush(b.colour) : QBrush(b.pattern);
    }
}

// Returns false when nothing should be drawn: rop2 value 11, or a transform with a non-finite
// term. The painter transform is reset because callers pass paths already mapped to output pixels.
bool Canvas::prepare()
{
    static constexpr int kRopNothing = 11;
    // Huge world and page scales together can overflow: such a mapping draws nothing.
    if (m_state.rop2 == kRopNothing || !isFinite(transform()))
        return false;
    m_painter.resetTransform();
    // The clip is handed to the painter only after it has changed, because setting a region on
    // every draw would repeat that work.
    if (m_clipDirty) {
        if (m_state.clip)
            m_painter.setClipRegion(*m_state.clip);
        else
            m_painter.setClipping(false);
        m_clipDirty = false;
    }
    m_painter.setBackgroundMode(m_state.bkOpaque ? Qt::OpaqueMode : Qt::TransparentMode);
    m_painter.setBackground(m_state.bkColour);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Raster-op values not listed here draw with ordinary source-over.
    switch (m_state.rop2) {
    case 4:
        mode = QPainter::RasterOp_NotSource;
        break;
    case 6:
        mode = QPainter::RasterOp_NotDestination;
        break;
    case 7:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case 9:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case 15:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    default:
        break;
    }
    m_painter.setCompositionMode(mode);
    return true;
}

void Canvas::draw(const QPainterPath &logical, bool fill, bool stroke)
{
    const QTransform xf = transform();
    // While a path is being recorded, the geometry is added to it instead of drawn, and the
    // current figure is ended. A non-finite transform drops the geometry.
    if (m_pathOpen) {
        if (isFinite(xf))
            m_path.addPath(xf.map(logical));
        m_figureOpen = false;
        return;
    }
    if (!prepare())
        return;
    QPainterPath device = xf.map(logical);
    device.setFillRule(logical.fillRule());
    // The fill comes first so the outline is drawn over it.
    if (fill)
        fillDevicePath(device);
    if (stroke)
        strokeDevicePath(device);
}

void Canvas::fillDevicePath(const QPainterPath &device)
{
    const QBrush brush = qBrush(m_state.brush);
    if (brush.style() != Qt::NoBrush)
        m_painter.fillPath(device, brush);
}

void Canvas::strokeDevicePath(const QPainterPath &device)
{
    // The pen width is scaled by the transform that is current when the stroke is drawn.
    const QPen pen = qPen(transform());
    if (pen.style() != Qt::NoPen)
        m_painter.strokePath(device, pen);
}

// ---- objects ------------------------------------------------------------------------------------

Object *Canvas::object(uint32_t index)
{
    // Out-of-range indices yield null, and callers skip them.
    return index < m_objects.size() ? &m_objects[index] : nullptr;
}

// Replaces whatever the slot held. Growing the table leaves the new lower slots empty (monostate).
void Canvas::createAt(uint32_t index, Object created)
{
    // Slot 0 stands for the metafile itself.
    if (index == 0 || index >= uint32_t(kMaxObjects))
        return;
    if (index >= m_objects.size())
        m_objects.resize(index + 1);
    m_objects[index] = std::move(created);
}

// Searches from slot 0 for the lowest empty slot below the limit; a tableSize of zero or less
// means kMaxObjects. Example: with tableSize 3, slots [pen, empty] put the object at 1, while
// [pen, brush, font] drop it.
void Canvas::createInFreeSlot(Object created, int tableSize)
{
    const size_t limit = tableSize > 0 ? size_t(std::min(tableSize, kMaxObjects)) : size_t(kMaxObjects);
    for (size_t i = 0; i < m_objects.size() && i < limit; ++i)
        if (std::holds_alternative<std::monostate>(m_objects[i])) {
            m_objects[i] = std::move(created);
            return;
        }
    if (m_objects.size() < limit)
        m_objects.push_back(std::move(created));
}

void Canvas::select(uint32_t index)
{
    const Object *o = object(index);
    if (!o)
        return;
    // An empty slot, or an object of any other kind, leaves the state unchanged.
    if (const Pen *pen = std::get_if<Pen>(o))
        m_state.pen = *pen;
    else if (const Brush *brush = std::get_if<Brush>(o))
        m_state.brush = *brush;
    else if (const Font *font = std::get_if<Font>(o))
        m_state.font = *font;
}

void Canvas::selectStock(uint32_t stock)
{
    static constexpr QRgb brushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    // Stock numbers 0 to 4 give solid brushes from white through greys to black, and 18 gives
    // white. Stock numbers this chain does not name change nothing.
    if (stock < std::size(brushes) || stock == 18) {
        m_state.brush = Brush{gdi::BrushSolid, QColor(stock == 18 ? 0xFFFFFF : brushes[stock]), 0, {}};
    } else if (stock == 5) {
        m_state.brush = Brush{gdi::BrushNull, Qt::white, 0, {}};
    } else if (stock == 6 || stock == 7 || stock == 19) {
        m_state.pen = Pen{};
        m_state.pen.colour = stock == 6 ? Qt::white : Qt::black;
    } else if (stock == 8) {
        m_state.pen = Pen{};
        m_state.pen.style = gdi::PenNull;
    } else if (stock >= 10 && stock <= 17 && stock != 15) {
        m_state.font = Font{};
        if (stock == 10 || stock == 11 || stock == 16)
            m_state.font.face = QStringLiteral("Courier New");
    }
}

void Canvas::remove(uint32_t index)
{
    if (Object *o = object(index))
        *o = std::monostate{};
}

// ---- state and clipping ------------------------------------------------------------------------

void Canvas::saveDc()
{
    // Saves beyond kMaxSaveDepth are only counted, so that relative restores can still balance
    // them.
    if (m_saved.size() >= size_t(kMaxSaveDepth)) {
        ++m_droppedSaves;
        return;
    }
    m_saved.push_back(m_state);
}

// A negative value restores relatively, and dropped saves are used up first. With 3 stored and 2
// dropped, -4 consumes both dropped saves and then restores stored entry 1, leaving one entry. A
// positive value restores absolutely: 2 restores entry 1 and keeps entry 0. Zero or an
// out-of-range value changes nothing.
void Canvas::restoreDc(int which)
{
    if (which < 0) {
        qint64 levels = -qint64(which);
        if (levels > qint64(m_saved.size()) + m_droppedSaves)
            return; // more than was saved: the record fails and changes nothing
        const qint64 dropped = std::min<qint64>(levels, m_droppedSaves);
        m_droppedSaves -= int(dropped);
        levels -= dropped;
        if (levels == 0)
            return;
        m_state = m_saved[m_saved.size() - size_t(levels)];
        m_saved.resize(m_saved.size() - size_t(levels));
    } else if (which > 0 && size_t(which) <= m_saved.size()) {
        m_state = m_saved[size_t(which) - 1];
        m_saved.resize(size_t(which) - 1);
        m_droppedSaves = 0;
    } else {
        return;
    }
    // The restored state may carry a different clip, so the painter must be given it again.
    m_clipDirty = true;
}

QRectF Canvas::clipBounds() const
{
    // Clip regions keep what lies within one picture size around the picture (enough for an
    // offset clip to bring it in), so that a huge figure never becomes a huge region.
    const QRectF r(m_image.rect());
    // A 200x100 image gives bounds from (-200, -100) with a size of 600x300.
    return r.adjusted(-r.width(), -r.height(), r.width(), r.height());
}

QRegion Canvas::pixelRegion(const QPolygonF &pixels, bool axisAligned) const
{
    // Example: left 2.4 and right 5.6 round to pixels 2 and 6, a width of 4.
    if (axisAligned) {
        // Edges land between pixels: [left, right) covers round(left) .. round(right) - 1.
        const QRectF r = pixels.boundingRect().intersected(clipBounds());
        if (r.isEmpty())
            return {};
        const int x0 = clampedPixel(r.left()), x1 = clampedPixel(r.right());
        const int y0 = clampedPixel(r.top()), y1 = clampedPixel(r.bottom());
        return QRegion(x0, y0, x1 - x0, y1 - y0);
    }
    // A rotated or sheared shape is clipped to the bounds and its vertices are rounded to pixels,
    // then it is filled with the current fill rule.
    QPolygon rounded;
    for (const QPointF &p : pixels.intersected(QPolygonF(clipBounds())))
        rounded << QPoint(clampedPixel(p.x()), clampedPixel(p.y()));
    return QRegion(rounded, m_state.fillRule);
}

QRegion Canvas::regionFor(const QRectF &logical) const
{
    const QTransform xf = transform();
    if (!isFinite(xf))
        return {};
    // Transforms up to TxScale have no rotation or shear, so the rectangle stays axis-aligned.
    return pixelRegion(xf.map(QPolygonF(logical.normalized())), xf.type() <= QTransform::TxScale);
}

QRegion Canvas::deviceRegion(const std::vector<QRectF> &deviceRects) const
{
    // A union per rectangle costs time in the number of rectangles so far; past a few thousand
    // the region's bounding box stands in for it.
    constexpr size_t kMostRects = 4096;
    QRegion region;
    QRectF bounds;
    for (const QRectF &rect : deviceRects) {
        // These rectangles are already in device units, so only deviceToOutput applies, not the
        // world or page transform.
        const QRectF pixels = m_deviceToOutput.mapRect(rect.normalized());
        bounds = bounds.united(pixels);
        if (deviceRects.size() <= kMostRects)
            region += pixelRegion(QPolygonF(pixels), true);
    }
    return deviceRects.size() <= kMostRects ? region : pixelRegion(QPolygonF(bounds), true);
}

void Canvas::combineClip(const QRegion &region, uint32_t mode)
{
    // Without a clip, the whole image serves as the base, and an AND simply takes the new region.
    // Unknown modes return without marking anything dirty.
    const QRegion base = m_state.clip ? *m_state.clip : QRegion(m_image.rect());
    switch (mode) {
    case gdi::RegionAnd:
        m_state.clip = m_state.clip ? base.intersected(region) : region;
        break;
    case gdi::RegionOr:
        m_state.clip = base.united(region);
        break;
    case gdi::RegionXor:
        m_state.clip = base.xored(region);
        break;
    case gdi::RegionDiff:
        m_state.clip = base.subtracted(region);
        break;
    case gdi::RegionCopy:
        m_state.clip = region;
        break;
    default:
        return;
    }
    m_clipDirty = true;
}

void Canvas::intersectClipRect(const QRectF &logical)
{
    combineClip(regionFor(logical), gdi::RegionAnd);
}

void Canvas::excludeClipRect(const QRectF &logical)
{
    combineClip(regionFor(logical), gdi::RegionDiff);
}

void Canvas::offsetClip(QPointF logical)
{
    if (!m_state.clip)
        return;
    const QTransform xf = transform();
    if (!isFinite(xf))
        return;
    // The offset is mapped as the difference of two points so the translation parts cancel: at
    // scale 2, a logical offset of (3, 0) moves the clip 6 pixels.
    const QPointF d = xf.map(logical) - xf.map(QPointF(0, 0));
    m_state.clip->translate(clampedPixel(d.x()), clampedPixel(d.y()));
    m_clipDirty = true;
}

// ---- paths --------------------------------------------------------------------------------------

void Canvas::beginPath()
{
    m_path = QPainterPath();
    m_pathOpen = true;
    m_figureOpen = false;
}

void Canvas::abortPath()
{
    // Leaves m_figureOpen as it is; beginPath resets it.
    m_path = QPainterPath();
    m_pathOpen = false;
}

void Canvas::closeFigure()
{
    if (m_pathOpen && m_figureOpen) {
        m_path.closeSubpath();
        m_figureOpen = false;
    }
}

void Canvas::pathLineTo(const QTransform &xf, QPointF p)
{
    // A figure's first line starts at the current position, mapped with the caller's transform.
    // The current position itself is not advanced here.
    if (!m_figureOpen) {
        m_path.moveTo(xf.map(m_state.current));
        m_figureOpen = true;
    }
    m_path.lineTo(xf.map(p));
}

void Canvas::fillPath()
{
    // Recording ends and the path is discarded even when nothing can be drawn. The fill rule is
    // the one in effect when the fill happens.
    m_pathOpen = false;
    if (!m_path.isEmpty() && prepare()) {
        m_path.setFillRule(m_state.fillRule);
        fillDevicePath(m_path);
    }
    m_path = QPainterPath();
}

void Canvas::strokePath()
{
    m_pathOpen = false;
    if (!m_path.isEmpty() && prepare())
        strokeDevicePath(m_path);
    m_path = QPainterPath();
}

void Canvas::strokeAndFillPath()
{
    m_pathOpen = false;
    if (!m_path.isEmpty() && prepare()) {
        m_path.setFillRule(m_state.fillRule);
        fillDevicePath(m_path);
        strokeDevicePath(m_path);
    }
    m_path = QPainterPath();
}

// Replaces the path with the outline of its stroke under the current pen. Recording stays open,
// and an empty path or a null pen leaves everything as it was.
void Canvas::widenPath()
{
    const QPen pen = qPen(transform());
    if (m_path.isEmpty() || pen.style() == Qt::NoPen)
        return;
    QPainterPathStroker stroker(pen);
    m_path = stroker.createStroke(m_path);
    m_figureOpen = false;
}

QRegion Canvas::pathRegion() const
{
    QRegion region;
    for (const QPolygonF &figure : m_path.toFillPolygons()) {
        const QRegion part = pixelRegion(figure, false);
        // Under odd-even filling, overlapping figures cancel each other; under winding filling
        // they add together.
        region = m_state.fillRule == Qt::OddEvenFill ? region.xored(part) : region.united(part);
    }
    return region;
}

void Canvas::selectClipPath(uint32_t mode)
{
    // The recorded path is used up by becoming the clip.
    m_pathOpen = false;
    combineClip(pathRegion(), mode);
    m_path = QPainterPath();
}

} // namespace tg::metafile
