/*
 * Plays an enhanced metafile onto a blank picture. drawEmf checks the header record and sizes the
 * picture from the header's frame in the recording device's pixels. It then walks the records in
 * turn, checking each with libuemf before EmfPlayer reads its fields through a Reader and calls
 * the matching Canvas operation. play sends drawing, text and bitmap records to their own methods
 * and every other type down a chain of handlers, each of which passes over types it does not know.
 * A record whose fields fall outside it refuses the whole file with a message naming the record
 * and its byte offset.
 */
#include "metafile/Metafile.h"
#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileDib.h"
#include "metafile/MetafileReader.h"

#include <cmath>
#include <cstddef>
#include <uemf.h>
#include <uemf_endian.h>
#include <uemf_safe.h>

namespace tg::metafile {

namespace {

// libuemf has no check of its own for these types (it says so on stderr); we never read their
// contents, so the size check every record gets is all they need.
bool libraryChecks(uint32_t type)
{
    // False for the listed types, so drawEmf skips U_emf_record_safe for them. Any other type
    // inside U_EMR_MIN..U_EMR_MAX gives true, and any type outside that range gives false.
    switch (type) {
    case U_EMR_UNDEF69:
    case U_EMR_POLYTEXTOUTA:
    case U_EMR_POLYTEXTOUTW:
    case U_EMR_GLSRECORD:
    case U_EMR_GLSBOUNDEDRECORD:
    case U_EMR_DRAWESCAPE:
    case U_EMR_EXTESCAPE:
    case U_EMR_UNDEF107:
    case U_EMR_FORCEUFIMAPPING:
    case U_EMR_NAMEDESCAPE:
    case U_EMR_COLORCORRECTPALETTE:
    case U_EMR_SETICMPROFILEA:
    case U_EMR_SETICMPROFILEW:
    case U_EMR_UNDEF117:
    case U_EMR_SETLINKEDUFIS:
    case U_EMR_SETTEXTJUSTIFICATION:
    case U_EMR_COLORMATCHTOTARGETW:
        return false;
    default:
        return type >= U_EMR_MIN && type <= U_EMR_MAX;
    }
}

QPolygonF readPoints(Reader &r, uint64_t offset, uint64_t count, bool wide)
{
    const uint64_t each = wide ? 8 : 4;
    // Points are 8 bytes when wide and 4 when not. Comparing count with size / each first keeps
    // count * each from overflowing: a 100-byte record holds at most 12 wide points, so a count of
    // 13 fails before any multiplication. A failure marks r and returns an empty polygon.
    if (count > r.size() / each || !r.has(offset, count * each)) {
        r.fail();
        return {};
    }
    QPolygonF points;
    points.reserve(qsizetype(count));
    for (uint64_t i = 0; i < count; ++i)
        points << (wide ? r.point32(offset + i * each) : r.point16(offset + i * each));
    return points;
}

QTransform readXform(Reader &r, uint64_t offset)
{
    // The six floats follow each other in the order QTransform's six-argument constructor takes
    // them: m11, m12, m21, m22, dx, dy.
    return QTransform(r.f32(offset), r.f32(offset + 4), r.f32(offset + 8), r.f32(offset + 12),
                      r.f32(offset + 16), r.f32(offset + 20));
}

/// Plays one record at a time on the canvas; play() is false when a record's contents do not fit it.
class EmfPlayer
{
public:
    EmfPlayer(Canvas &canvas) : m_canvas(canvas) {}
    bool play(uint32_t type, Reader r);
    const QString &problem() const { return m_problem; }

private:
    bool poly(uint32_t type, Reader &r);
    bool polyPoly(uint32_t type, Reader &r);
    bool polyDraw(Reader &r, bool wide);
    bool state(uint32_t type, Reader &r);
    bool objects(uint32_t type, Reader &r);
    bool figures(uint32_t type, Reader &r);
    bool paths(uint32_t type, Reader &r);
    bool regions(uint32_t type, Reader &r);
    bool text(Reader &r, bool wide);
    bool blit(uint32_t type, Reader &r);
    std::vector<QRectF> readRegion(Reader &r, uint64_t offset, uint64_t bytes);
    Dib dib(Reader &r, uint32_t usage, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits, uint32_t cbBits);

    Canvas &m_canvas;
    // One pixel budget for the whole file, handed to every decodeDib call.
    qint64 m_bitmapBudget = kMaxBitmapPixels;
    // Set when a bitmap decodes as damaged; drawEmf then shows it instead of its generic message.
    QString m_problem;
};

bool EmfPlayer::play(uint32_t type, Reader r)
{
    switch (type) {
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
        return poly(type, r);
    case U_EMR_POLYPOLYLINE:
    case U_EMR_POLYPOLYGON:
    case U_EMR_POLYPOLYLINE16:
    case U_EMR_POLYPOLYGON16:
        return polyPoly(type, r);
    case U_EMR_POLYDRAW:
    case U_EMR_POLYDRAW16:
        return polyDraw(r, type == U_EMR_POLYDRAW);
    case U_EMR_EXTTEXTOUTA:
    case U_EMR_EXTTEXTOUTW:
        return text(r, type == U_EMR_EXTTEXTOUTW);
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE:
        return blit(type, r);
    default:
        // Each handler returns true for types it does not handle, so a record passes along until
        // the handler that knows it. The && stops at the first handler whose reads failed.
        return state(type, r) && objects(type, r) && figures(type, r) && paths(type, r) && regions(type, r);
    }
}

bool EmfPlayer::poly(uint32_t type, Reader &r)
{
    // This relies on the types with 32-bit coordinates being numbered below U_EMR_POLYBEZIER16.
    const bool wide = type < U_EMR_POLYBEZIER16;
    const QPolygonF points =
        readPoints(r, offsetof(U_EMRPOLYLINE, aptl), r.u32(offsetof(U_EMRPOLYLINE, cptl)), wide);
    if (r.failed())
        return false;
    // The five 16-bit types are shifted onto their 32-bit twins, so one switch serves both. This
    // relies on both groups being numbered in the same order.
    switch (wide ? type : type - U_EMR_POLYBEZIER16 + U_EMR_POLYBEZIER) {
    case U_EMR_POLYBEZIER:
        m_canvas.polyBezier(points);
        break;
    case U_EMR_POLYGON:
        m_canvas.polygon(points);
        break;
    case U_EMR_POLYLINE:
        m_canvas.polyline(points);
        break;
    case U_EMR_POLYBEZIERTO:
        m_canvas.polyBezierTo(points);
        break;
    // Only polyline-to is left once the four types above are taken.
    default:
        m_canvas.polylineTo(points);
        break;
    }
    return true;
}

bool EmfPlayer::polyPoly(uint32_t type, Reader &r)
{
    const bool wide = type == U_EMR_POLYPOLYLINE || type == U_EMR_POLYPOLYGON;
    const uint64_t figures = r.u32(offsetof(U_EMRPOLYPOLYLINE, nPolys));
    const uint64_t total = r.u32(offsetof(U_EMRPOLYPOLYLINE, cptl));
    const uint64_t countsAt = offsetof(U_EMRPOLYPOLYLINE, aPolyCounts);
    // All the per-figure counts come first, four bytes each, followed by every point; comparing
    // with size / 4 keeps figures * 4 from overflowing.
    if (figures > r.size() / 4 || !r.has(countsAt, figures * 4))
        return false;
    const QPolygonF points = readPoints(r, countsAt + figures * 4, total, wide);
    if (r.failed())
        return false;
    std::vector<QPolygonF> polys;
    qsizetype at = 0;
    for (uint64_t i = 0; i < figures; ++i) {
        // Counts of 3 and 2 over 5 points give points 0..2 and 3..4. A count reaching past the
        // points read refuses the record.
        const uint32_t n = r.u32(countsAt + i * 4);
        if (n > points.size() - at)
            return false; // the counts claim more points than the record holds
        polys.push_back(points.mid(at, n));
        at += n;
    }
    // Polygons reach the canvas together as one set, while each polyline gets a call of its own.
    if (type == U_EMR_POLYPOLYGON || type == U_EMR_POLYPOLYGON16) {
        m_canvas.polyPolygon(polys);
    } else {
        for (const QPolygonF &p : polys)
            m_canvas.polyline(p);
    }
    return true;
}

bool EmfPlayer::polyDraw(Reader &r, bool wide)
{
    const uint64_t count = r.u32(offsetof(U_EMRPOLYDRAW, cptl));
    const uint64_t pointsAt = offsetof(U_EMRPOLYDRAW, aptl);
    const QPolygonF points = readPoints(r, pointsAt, count, wide);
    // The type bytes, one per point, follow the whole points array.
    const uint64_t typesAt = pointsAt + count * (wide ? 8 : 4);
    if (r.failed() || !r.has(typesAt, count))
        return false;
    std::vector<uint8_t> types(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i)
        types[size_t(i)] = r.u8(typesAt + i);
    m_canvas.polyDraw(points, types);
    return true;
}

bool EmfPlayer::state(uint32_t type, Reader &r)
{
    DcState &s = m_canvas.state();
    constexpr uint64_t arg = sizeof(U_EMR); // the first field after type and size
    switch (type) {
    case U_EMR_SETWINDOWEXTEX:
    case U_EMR_SETVIEWPORTEXTEX: {
        const QSizeF extent(r.i32(arg), r.i32(arg + 4));
        if (r.failed())
            return false;
        // A zero width or height is ignored, and the previous extent stays.
        if (extent.width() != 0 && extent.height() != 0)
            (type == U_EMR_SETWINDOWEXTEX ? s.windowExt : s.viewportExt) = extent;
        break;
    }
    case U_EMR_SETWINDOWORGEX:
        s.windowOrg = r.point32(arg);
        break;
    case U_EMR_SETVIEWPORTORGEX:
        s.viewportOrg = r.point32(arg);
        break;
    case U_EMR_SCALEWINDOWEXTEX:
    case U_EMR_SCALEVIEWPORTEXTEX: {
        const double xNum = r.i32(arg), xDenom = r.i32(arg + 4), yNum = r.i32(arg + 8),
                     yDenom = r.i32(arg + 12);
        QSizeF &extent = type == U_EMR_SCALEWINDOWEXTEX ? s.windowExt : s.viewportExt;
        // Each axis is multiplied by its num / denom, so a width of 1000 with 3/2 becomes 1500;
        // any zero term leaves the extent unchanged.
        if (xNum != 0 && xDenom != 0 && yNum != 0 && yDenom != 0)
            extent = QSizeF(extent.width() * xNum / xDenom, extent.height() * yNum / yDenom);
        break;
    }
    case U_EMR_SETMAPMODE: {
        const uint32_t mode = r.u32(arg);
        // Mapping modes outside MapText..MapAnisotropic are ignored.
        if (mode >= gdi::MapText && mode <= gdi::MapAnisotropic)
            s.mapMode = mode;
        break;
    }
    case U_EMR_SETBKMODE:
        // Any value other than 1 counts as opaque.
        s.bkOpaque = r.u32(arg) != 1;
        break;
    case U_EMR_SETPOLYFILLMODE:
        // 2 selects winding fill, and every other value odd-even.
        s.fillRule = r.u32(arg) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case U_EMR_SETROP2:
        s.rop2 = int(r.u32(arg));
        break;
    case U_EMR_SETTEXTALIGN:
        s.textAlign = r.u32(arg);
        break;
    case U_EMR_SETTEXTCOLOR:
        s.textColour = r.colour(arg);
        break;
    case U_EMR_SETBKCOLOR:
        s.bkColour = r.colour(arg);
        break;
    case U_EMR_SETARCDIRECTION:
        // Only 2 makes arcs run clockwise.
        s.clockwise = r.u32(arg) == 2;
        break;
    case U_EMR_MOVETOEX:
        m_canvas.moveTo(r.point32(arg));
        break;
    case U_EMR_SAVEDC:
        m_canvas.saveDc();
        break;
    case U_EMR_RESTOREDC:
        m_canvas.restoreDc(r.i32(arg));
        break;
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM: {
        const QTransform xf = readXform(r, arg);
        // SetWorldTransform has no mode field and acts as mode 4, replacing the world transform
        // outright.
        const uint32_t mode =
            type == U_EMR_SETWORLDTRANSFORM ? 4 : r.u32(offsetof(U_EMRMODIFYWORLDTRANSFORM, iMode));
        if (r.failed())
            return false;
        // A transform with infinite or NaN terms is skipped without failing the record.
        if (!isFinite(xf))
            break;
        // Mode 1 resets to identity, mode 2 applies xf before the current transform, and mode 3
        // applies it after; any other mode changes nothing.
        if (mode == 1)
            s.world = QTransform();
        else if (mode == 2)
            s.world = xf * s.world;
        else if (mode == 3)
            s.world = s.world * xf;
        else if (mode == 4)
            s.world = xf;
        break;
    }
    default:
        break;
    }
    // A read past the record's end leaves r failed, which fails the record even though fields may
    // already have been set.
    return !r.failed();
}

bool EmfPlayer::objects(uint32_t type, Reader &r)
{
    // Every object record names its slot first; only these records have one.
    auto index = [&r] { return r.u32(sizeof(U_EMR)); };
    switch (type) {
    case U_EMR_SELECTOBJECT:
        // An index with its top bit set names a stock object, numbered by the remaining bits.
        if (const uint32_t i = index(); i & 0x80000000u)
            m_canvas.selectStock(i & 0x7FFFFFFFu);
        else
            m_canvas.select(i);
        break;
    case U_EMR_DELETEOBJECT:
        m_canvas.remove(index());
        break;
    case U_EMR_CREATEPEN: {
        const uint64_t at = offsetof(U_EMRCREATEPEN, lopn);
        const uint32_t style = r.u32(at + offsetof(U_LOGPEN, lopnStyle));
        const int32_t width = r.i32(at + offsetof(U_LOGPEN, lopnWidth));
        Pen pen;
        // Only the style's low four bits are kept as the pen style.
        pen.style = style & 0xF;
        pen.width = std::abs(double(width));
        // Widths of -1, 0 and 1 make a cosmetic pen; otherwise the width loses its sign, so -3
        // draws 3 wide.
        pen.cosmetic = width <= 1 && width >= -1;
        pen.colour = r.colour(at + offsetof(U_LOGPEN, lopnColor));
        if (!r.failed())
            m_canvas.createAt(index(), pen);
        break;
    }
    case U_EMR_EXTCREATEPEN: {
        const uint64_t at = offsetof(U_EMREXTCREATEPEN, elp);
        const uint32_t style = r.u32(at + offsetof(U_EXTLOGPEN, elpPenStyle));
        Pen pen;
        // A pen whose brush style is BrushNull gets the null pen style, whatever its own style
        // bits say.
        pen.style =
            r.u32(at + offsetof(U_EXTLOGPEN, elpBrushStyle)) == gdi::BrushNull ? gdi::PenNull : style & 0xF;
        pen.cosmetic = !(style & U_PS_GEOMETRIC);
        pen.width = r.u32(at + offsetof(U_EXTLOGPEN, elpWidth));
        pen.colour = r.colour(at + offsetof(U_EXTLOGPEN, elpColor));
        // Cap and join sit in separate nibbles of the style; values other than the two checked for
        // each give round.
        const uint32_t cap = style & 0xF00, join = style & 0xF000;
        pen.cap = cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap;
        pen.join = join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin;
        if (!r.failed())
            m_canvas.createAt(index(), pen);
        break;
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
        const uint64_t at = offsetof(U_EMRCREATEBRUSHINDIRECT, lb);
        Brush brush;
        brush.style = r.u32(at + offsetof(U_LOGBRUSH, lbStyle));
        brush.colour = r.colour(at + offsetof(U_LOGBRUSH, lbColor));
        brush.hatch = r.u32(at + offsetof(U_LOGBRUSH, lbHatch));
        if (!r.failed())
            m_canvas.createAt(index(), brush);
        break;
    }
    case U_EMR_CREATEMONOBRUSH:
    case U_EMR_CREATEDIBPATTERNBRUSHPT: {
        // Both pattern brush records are read with the CREATEDIBPATTERNBRUSHPT layout.
        const Dib pattern = dib(r, r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, iUsage)),
                                r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, offBmi)),
                                r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, cbBmi)),
                                r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, offBits)),
                                r.u32(offsetof(U_EMRCREATEDIBPATTERNBRUSHPT, cbBits)));
        // A damaged bitmap fails the record, and drawEmf then reports the bitmap's own problem.
        if (pattern.kind == Dib::Damaged)
            return false;
        // A pattern we cannot show still paints, in a neutral grey.
        m_canvas.createAt(index(), Brush{gdi::BrushPattern, Qt::gray, 0, pattern.image});
        break;
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
        const uint64_t at = offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw);
        Font font;
        font.height = r.i32(at + offsetof(U_LOGFONT, lfHeight));
        font.width = r.i32(at + offsetof(U_LOGFONT, lfWidth));
        font.escapement = r.i32(at + offsetof(U_LOGFONT, lfEscapement));
        font.weight = r.i32(at + offsetof(U_LOGFONT, lfWeight));
        font.italic = r.u8(at + offsetof(U_LOGFONT, lfItalic));
        font.underline = r.u8(at + offsetof(U_LOGFONT, lfUnderline));
        font.strikeOut = r.u8(at + offsetof(U_LOGFONT, lfStrikeOut));
        // The face name ends at its first zero character or after U_LF_FACESIZE characters,
        // whichever comes first.
        for (uint64_t i = 0; i < U_LF_FACESIZE; ++i) {
            const uint16_t c = r.u16(at + offsetof(U_LOGFONT, lfFaceName) + 2 * i);
            if (c == 0)
                break;
            font.face += QChar(c);
        }
        if (!r.failed())
            m_canvas.createAt(index(), font);
        break;
    }
    case U_EMR_CREATEPALETTE:
    case U_EMR_CREATECOLORSPACE:
    case U_EMR_CREATECOLORSPACEW:
        // These objects get a Placeholder so their slot is filled for later records that name it.
        m_canvas.createAt(index(), Placeholder{});
        break;
    default:
        break;
    }
    return !r.failed();
}

bool EmfPlayer::figures(uint32_t type, Reader &r)
{
    constexpr uint64_t arg = sizeof(U_EMR);
    switch (type) {
    case U_EMR_LINETO:
        m_canvas.lineTo(r.point32(arg));
        break;
    case U_EMR_SETPIXELV: {
        const QPointF p = r.point32(arg);
        // The colour follows the 8-byte point.
        const QColor c = r.colour(arg + 8);
        if (!r.failed())
            m_canvas.setPixel(p, c);
        break;
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE: {
        const QRectF box = r.box32(arg);
        if (r.failed())
            return false;
        type == U_EMR_RECTANGLE ? m_canvas.rectangle(box) : m_canvas.ellipse(box);
        break;
    }
    case U_EMR_ROUNDRECT: {
        const QRectF box = r.box32(arg);
        // The corner's width and height follow the box's 16 bytes.
        const QSizeF corner(r.i32(arg + 16), r.i32(arg + 20));
        if (!r.failed())
            m_canvas.roundRect(box, corner);
        break;
    }
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_ARCTO: {
        // Arc, chord, pie and arc-to all share the U_EMRARC layout.
        const QRectF box = r.box32(offsetof(U_EMRARC, rclBox));
        const QPointF start = r.point32(offsetof(U_EMRARC, ptlStart));
        const QPointF end = r.point32(offsetof(U_EMRARC, ptlEnd));
        if (r.failed())
            return false;
        if (type == U_EMR_ARCTO)
            m_canvas.arcTo(box, start, end);
        else
            m_canvas.arc(type == U_EMR_ARC     ? Canvas::ArcKind::Arc
                         : type == U_EMR_CHORD ? Canvas::ArcKind::Chord
                                               : Canvas::ArcKind::Pie,
                         box, start, end);
        break;
    }
    case U_EMR_ANGLEARC: {
        const QPointF centre = r.point32(offsetof(U_EMRANGLEARC, ptlCenter));
        const double radius = r.u32(offsetof(U_EMRANGLEARC, nRadius));
        const double start = r.f32(offsetof(U_EMRANGLEARC, eStartAngle));
        const double sweep = r.f32(offsetof(U_EMRANGLEARC, eSweepAngle));
        if (!r.failed())
            m_canvas.angleArc(centre, radius, start, sweep);
        break;
    }
    default:
        break;
    }
    return !r.failed();
}

bool EmfPlayer::paths(uint32_t type, Reader &r)
{
    switch (type) {
    case U_EMR_BEGINPATH:
        m_canvas.beginPath();
        break;
    case U_EMR_ENDPATH:
        m_canvas.endPath();
        break;
    case U_EMR_ABORTPATH:
        m_canvas.abortPath();
        break;
    case U_EMR_CLOSEFIGURE:
        m_canvas.closeFigure();
        break;
    case U_EMR_FILLPATH:
        m_canvas.fillPath();
        break;
    case U_EMR_STROKEPATH:
        m_canvas.strokePath();
        break;
    case U_EMR_STROKEANDFILLPATH:
        m_canvas.strokeAndFillPath();
        break;
    case U_EMR_WIDENPATH:
        m_canvas.widenPath();
        break;
    case U_EMR_SELECTCLIPPATH: {
        const uint32_t mode = r.u32(sizeof(U_EMR));
        if (!r.failed())
            m_canvas.selectClipPath(mode);
        break;
    }
    default:
        break;
    }
    return !r.failed();
}

std::vector<QRectF> EmfPlayer::readRegion(Reader &r, uint64_t offset, uint64_t bytes)
{
    // Rectangles follow the region header, 16 bytes each, and the count is compared with
    // data.size() / 16 before multiplying; any failure is passed on to r so the caller sees it.
    Reader data = r.sub(offset, bytes);
    const uint64_t header = sizeof(U_RGNDATAHEADER);
    const uint64_t count = data.u32(offsetof(U_RGNDATAHEADER, nCount));
    if (data.failed() || count > data.size() / 16 || !data.has(header, count * 16)) {
        r.fail();
        return {};
    }
    std::vector<QRectF> rects;
    rects.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i)
        rects.push_back(data.box32(header + i * 16));
    return rects;
}

bool EmfPlayer::regions(uint32_t type, Reader &r)
{
    constexpr uint64_t arg = sizeof(U_EMR);
    switch (type) {
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT: {
        const QRectF box = r.box32(arg);
        if (r.failed())
            return false;
        type == U_EMR_INTERSECTCLIPRECT ? m_canvas.intersectClipRect(box) : m_canvas.excludeClipRect(box);
        break;
    }
    case U_EMR_OFFSETCLIPRGN:
        m_canvas.offsetClip(r.point32(arg));
        break;
    case U_EMR_EXTSELECTCLIPRGN: {
        const uint32_t bytes = r.u32(offsetof(U_EMREXTSELECTCLIPRGN, cbRgnData));
        const uint32_t mode = r.u32(offsetof(U_EMREXTSELECTCLIPRGN, iMode));
        if (r.failed())
            return false;
        // An empty region in copy mode clears the clip, and the canvas is told the clip changed.
        if (bytes == 0 && mode == gdi::RegionCopy) {
            m_canvas.state().clip.reset();
            m_canvas.clipChanged();
            break;
        }
        // These rectangles are in reference-device pixels, whatever the mapping.
        const std::vector<QRectF> rects = readRegion(r, offsetof(U_EMREXTSELECTCLIPRGN, RgnData), bytes);
        if (r.failed())
            return false;
        m_canvas.combineClip(m_canvas.deviceRegion(rects), mode);
        break;
    }
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN: {
        const bool fill = type == U_EMR_FILLRGN;
        const uint64_t bytes =
            r.u32(fill ? offsetof(U_EMRFILLRGN, cbRgnData) : offsetof(U_EMRPAINTRGN, cbRgnData));
        const std::vector<QRectF> rects =
            readRegion(r, fill ? offsetof(U_EMRFILLRGN, RgnData) : offsetof(U_EMRPAINTRGN, RgnData), bytes);
        if (r.failed())
            return false;
        Brush brush = m_canvas.state().brush;
        // select puts the named brush into the state; the swap then moves it into brush and puts
        // the previously selected brush back, so only this fill uses it. PaintRgn paints with the
        // selected brush.
        if (fill) {
            // Fill with the named brush, then put the selected one back.
            const uint32_t index = r.u32(offsetof(U_EMRFILLRGN, ihBrush));
            index & 0x80000000u ? m_canvas.selectStock(index & 0x7FFFFFFFu) : m_canvas.select(index);
            std::swap(brush, m_canvas.state().brush);
        }
        m_canvas.fillRegion(rects, brush);
        break;
    }
    default:
        break;
    }
    return !r.failed();
}

bool EmfPlayer::text(Reader &r, bool wide)
{
    const uint64_t at = offsetof(U_EMREXTTEXTOUTW, emrtext);
    Canvas::Text t;
    t.advancedGraphics = r.u32(offsetof(U_EMREXTTEXTOUTW, iGraphicsMode)) == U_GM_ADVANCED;
    t.reference = r.point32(at + offsetof(U_EMRTEXT, ptlReference));
    const uint64_t count = r.u32(at + offsetof(U_EMRTEXT, nChars));
    const uint64_t stringAt = r.u32(at + offsetof(U_EMRTEXT, offString));
    t.options = r.u32(at + offsetof(U_EMRTEXT, fOptions));
    // The optional bounding rectangle sits before the advances offset, so where that offset is
    // read depends on U_ETO_NO_RECT.
    uint64_t next = at + sizeof(U_EMRTEXT);
    if (!(t.options & U_ETO_NO_RECT)) {
        t.box = r.box32(next);
        next += 16;
    }
    const uint64_t advancesAt = r.u32(next);
    const uint64_t charBytes = wide ? 2 : 1;
    // Comparing count with r.size() first keeps count * charBytes from overflowing.
    if (r.failed() || count > r.size() || !r.has(stringAt, count * charBytes))
        return false;
    for (uint64_t i = 0; i < count; ++i)
        t.string += wide ? QChar(r.u16(stringAt + 2 * i)) : QChar(r.u8(stringAt + i));
    // Advances are optional for drawing: without them (or with a damaged offset) Qt spaces the text.
    const uint64_t stride = (t.options & U_ETO_PDY) ? 8 : 4;
    if (advancesAt != 0 && r.has(advancesAt, count * stride))
        for (uint64_t i = 0; i < count; ++i)
            t.advances.push_back(r.i32(advancesAt + i * stride));
    m_canvas.text(t);
    return true;
}

Dib EmfPlayer::dib(Reader &r, uint32_t usage, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                   uint32_t cbBits)
{
    Reader bmi = r.sub(offBmi, cbBmi);
    Reader bits = r.sub(offBits, cbBits);
    // Both sub-readers mark r failed when they lie outside the record, which this single check
    // catches.
    if (r.failed())
        return Dib{Dib::Damaged, {}, QStringLiteral("an embedded bitmap lies outside its record")};
    // Colours that index the palette are not decoded; a default Dib is returned.
    if (usage == U_DIB_PAL_COLORS)
        return Dib{};
    Dib decoded = decodeDib(bmi, bits, m_bitmapBudget);
    // Only a damaged bitmap records its problem, for drawEmf to report.
    if (decoded.kind == Dib::Damaged)
        m_problem = decoded.problem;
    return decoded;
}

bool EmfPlayer::blit(uint32_t type, Reader &r)
{
    QRectF dest;
    QRectF src;
    uint32_t rop = gdi::SrcCopy;
    uint32_t usage = 0, offBmi = 0, cbBmi = 0, offBits = 0, cbBits = 0;
    bool deviceIndependent = false; // source rows counted from the bottom, as the bitmap stores them
    if (type == U_EMR_BITBLT || type == U_EMR_STRETCHBLT) {
        dest = QRectF(r.point32(offsetof(U_EMRBITBLT, Dest)),
                      QSizeF(r.i32(offsetof(U_EMRBITBLT, cDest)), r.i32(offsetof(U_EMRBITBLT, cDest) + 4)));
        const QPointF from = r.point32(offsetof(U_EMRBITBLT, Src));
        src = type == U_EMR_STRETCHBLT ? QRectF(from, QSizeF(r.i32(offsetof(U_EMRSTRETCHBLT, cSrc)),
                                                             r.i32(offsetof(U_EMRSTRETCHBLT, cSrc) + 4)))
                                       : QRectF(from, dest.size());
        rop = r.u32(offsetof(U_EMRBITBLT, dwRop));
        usage = r.u32(offsetof(U_EMRBITBLT, iUsageSrc));
        offBmi = r.u32(offsetof(U_EMRBITBLT, offBmiSrc));
        cbBmi = r.u32(offsetof(U_EMRBITBLT, cbBmiSrc));
        offBits = r.u32(offsetof(U_EMRBITBLT, offBitsSrc));
        cbBits = r.u32(offsetof(U_EMRBITBLT, cbBitsSrc));
    } else if (type == U_EMR_STRETCHDIBITS) {
        const QPointF cSrc = r.point32(offsetof(U_EMRSTRETCHDIBITS, cSrc));
        const QPointF cDest = r.point32(offsetof(U_EMRSTRETCHDIBITS, cDest));
        // STRETCHDIBITS stores its sizes as pairs, read here with point32.
        dest = QRectF(r.point32(offsetof(U_EMRSTRETCHDIBITS, Dest)), QSizeF(cDest.x(), cDest.y()));
        src = QRectF(r.point32(offsetof(U_EMRSTRETCHDIBITS, Src)), QSizeF(cSrc.x(), cSrc.y()));
        rop = r.u32(offsetof(U_EMRSTRETCHDIBITS, dwRop));
        usage = r.u32(offsetof(U_EMRSTRETCHDIBITS, iUsageSrc));
        offBmi = r.u32(offsetof(U_EMRSTRETCHDIBITS, offBmiSrc));
        cbBmi = r.u32(offsetof(U_EMRSTRETCHDIBITS, cbBmiSrc));
        offBits = r.u32(offsetof(U_EMRSTRETCHDIBITS, offBitsSrc));
        cbBits = r.u32(offsetof(U_EMRSTRETCHDIBITS, cbBitsSrc));
        deviceIndependent = true;
    } else {
        const QPointF cSrc = r.point32(offsetof(U_EMRSETDIBITSTODEVICE, cSrc));
        // SetDIBitsToDevice does not stretch, so one size serves source and destination, and it
        // has no raster operation, which leaves SrcCopy.
        dest = QRectF(r.point32(offsetof(U_EMRSETDIBITSTODEVICE, Dest)), QSizeF(cSrc.x(), cSrc.y()));
        src = QRectF(r.point32(offsetof(U_EMRSETDIBITSTODEVICE, Src)), QSizeF(cSrc.x(), cSrc.y()));
        usage = r.u32(offsetof(U_EMRSETDIBITSTODEVICE, iUsageSrc));
        offBmi = r.u32(offsetof(U_EMRSETDIBITSTODEVICE, offBmiSrc));
        cbBmi = r.u32(offsetof(U_EMRSETDIBITSTODEVICE, cbBmiSrc));
        offBits = r.u32(offsetof(U_EMRSETDIBITSTODEVICE, offBitsSrc));
        cbBits = r.u32(offsetof(U_EMRSETDIBITSTODEVICE, cbBitsSrc));
        deviceIndependent = true;
    }
    if (r.failed())
        return false;
    // A zero-sized header means there is no bitmap, and the two DIB record types then draw
    // nothing.
    if (cbBmi == 0) {
        // No bitmap: the brush (or black, white, inversion) paints the destination.
        if (type == U_EMR_BITBLT || type == U_EMR_STRETCHBLT)
            m_canvas.patBlt(dest, rop);
        return true;
    }
    const Dib bitmap = dib(r, usage, offBmi, cbBmi, offBits, cbBits);
    if (bitmap.kind == Dib::Damaged)
        return false;
    // Any kind other than Ok or Damaged draws nothing but lets the file play on.
    if (bitmap.kind != Dib::Ok)
        return true;
    // A 12-byte core header is always stored bottom-up; for larger headers a positive height at
    // byte 8 means bottom-up rows.
    const bool bottomUp = r.sub(offBmi, cbBmi).u32(0) == 12 || r.sub(offBmi, cbBmi).i32(8) > 0;
    if (deviceIndependent && bottomUp)
        src.moveTop(bitmap.image.height() - src.top() - src.height());
    m_canvas.bitmap(dest, bitmap.image, src, rop);
    return true;
}

} // namespace

Drawing drawEmf(const QByteArray &bytes, const QString &name)
{
    // PaddedCopy::kSlack also sizes the aligned scratch copy used in the loop below.
    const PaddedCopy copy(bytes);
    const char *data = copy.data();
    const size_t size = copy.size();

    uint32_t recordSize = 0;
    uint32_t type = 0;
    // The first record must pass libuemf's checks as a header before any of its fields are read.
    if (!U_emf_record_sizeok(data, data + size, &recordSize, &type, 1) || type != U_EMR_HEADER ||
        !U_emf_record_safe(data))
        return Drawing::refused(damagedMessage(name, QStringLiteral("its header is damaged")));
    // The header's Reader covers only the header record's own size.
    Reader header(data, recordSize);
    const uint32_t signature = header.u32(offsetof(U_EMRHEADER, dSignature));
    const uint64_t declaredBytes = header.u32(offsetof(U_EMRHEADER, nBytes));
    const uint64_t declaredRecords = header.u32(offsetof(U_EMRHEADER, nRecords));
    const QRectF frame = header.box32(offsetof(U_EMRHEADER, rclFrame));
    const double deviceWidth = header.i32(offsetof(U_EMRHEADER, szlDevice));
    const double deviceHeight = header.i32(offsetof(U_EMRHEADER, szlDevice) + 4);
    const double mmWidth = header.i32(offsetof(U_EMRHEADER, szlMillimeters));
    const double mmHeight = header.i32(offsetof(U_EMRHEADER, szlMillimeters) + 4);
    // A file declared smaller than its own header, or with no records, counts as damaged.
    if (header.failed() || signature != U_ENHMETA_SIGNATURE || declaredBytes < recordSize ||
        declaredRecords == 0)
        return Drawing::refused(damagedMessage(name, QStringLiteral("its header is damaged")));
    // A file shorter than its header claims is refused as incomplete rather than damaged.
    if (declaredBytes > size)
        return Drawing::refused(incompleteMessage(name));
    if (qint64(declaredRecords) > kMaxRecords)
        return Drawing::refused(
            damagedMessage(name, QStringLiteral("its header counts %1 records; at most %2 are read")
                                     .arg(declaredRecords)
                                     .arg(kMaxRecords)));

    // The frame (hundredths of a millimetre) in pixels of the device the file was recorded for;
    // a header without a believable device is taken at 96 pixels per inch.
    QPointF perMm(96 / 25.4, 96 / 25.4);
    // 1920 x 1080 pixels on 508 x 286 mm gives about 3.78 pixels per mm, which is 96 per inch;
    // rates outside 0.5..5000 per mm keep that default.
    if (deviceWidth > 0 && deviceHeight > 0 && mmWidth > 0 && mmHeight > 0) {
        const QPointF device(deviceWidth / mmWidth, deviceHeight / mmHeight);
        if (device.x() >= 0.5 && device.x() <= 5000 && device.y() >= 0.5 && device.y() <= 5000)
            perMm = device;
    }
    if (frame.width() <= 0 || frame.height() <= 0)
        return Drawing::refused(QStringLiteral("%1: the picture has no pixels").arg(name));
    // The frame is in hundredths of a millimetre, hence the division by 100: a frame 21000 wide at
    // 3.78 per mm is about 793.7 pixels, which rounds to 794.
    const QRectF deviceFrame(frame.left() * perMm.x() / 100, frame.top() * perMm.y() / 100,
                             frame.width() * perMm.x() / 100, frame.height() * perMm.y() / 100);
    // Each side is at least one pixel.
    const qint64 width = std::max<qint64>(1, std::llround(deviceFrame.width()));
    const qint64 height = std::max<qint64>(1, std::llround(deviceFrame.height()));
    Drawing image = blankPicture(width, height, name);
    // An empty Drawing from blankPicture is returned unchanged.
    if (!image)
        return image;

    {
        // The transform moves the frame's corner to 0,0 and scales by the rounding, such as 794 /
        // 793.7, so the frame fills the picture exactly.
        Canvas canvas(image.image, Mapping::ReferenceDevice,
                      QTransform::fromTranslate(-deviceFrame.left(), -deviceFrame.top()) *
                          QTransform::fromScale(width / deviceFrame.width(), height / deviceFrame.height()),
                      perMm);
        EmfPlayer player(canvas);
        const char *end = data + declaredBytes;
        size_t offset = recordSize;
        std::vector<uint32_t> scratch;
        // index counts records from 1, with the header as record 1. It serves only to name a
        // record in messages and to cap how many are read.
        for (qint64 index = 2;; ++index) {
            // Reaching the declared end without an end-of-file record means the file was cut
            // short.
            if (offset >= declaredBytes)
                return Drawing::refused(incompleteMessage(name));
            const char *record = data + offset;
            auto damaged = [&](const char *what) {
                return Drawing::refused(damagedMessage(name, QStringLiteral("record %1 at byte %2 %3")
                                                              .arg(index)
                                                              .arg(offset)
                                                              .arg(QLatin1String(what))));
            };
            // Records are checked against the declared end, not the end of the copied data.
            if (!U_emf_record_sizeok(record, end, &recordSize, &type, 1) || recordSize < sizeof(U_EMR))
                return damaged("does not fit its size");
            // Records should be padded to four bytes, but libuemf's own writer leaves some (PolyDraw)
            // unpadded; the records after such a one are copied to aligned memory for the library.
            if (offset % 4 != 0) {
                // The scratch words hold the record plus PaddedCopy::kSlack bytes, rounded up,
                // with the rest zeroed.
                scratch.assign((recordSize + PaddedCopy::kSlack) / 4 + 1, 0);
                std::memcpy(scratch.data(), record, recordSize);
                record = reinterpret_cast<const char *>(scratch.data());
            }
            // Types the library cannot check rely on the size check above alone.
            if (libraryChecks(type) && !U_emf_record_safe(record))
                return damaged("does not fit its size");
            if (index > kMaxRecords)
                return Drawing::refused(
                    damagedMessage(name, QStringLiteral("it has more than %1 records").arg(kMaxRecords)));
            // A failed record reports the bitmap's problem when one was recorded, and otherwise
            // the generic size message.
            if (!player.play(type, Reader(record, recordSize)))
                return player.problem().isEmpty() ? damaged("holds more than its size")
                                                  : Drawing::refused(damagedMessage(name, player.problem()));
            offset += recordSize;
            // The offset moves past the EOF record before the loop ends, though nothing after it
            // is read.
            if (type == U_EMR_EOF)
                break;
        }
    }
    // The canvas's block has ended by this point, and the picture it drew on is returned.
    return image;
}

} // namespace tg::metafile
