/*
 * Renders a Windows Metafile into a raster Drawing. drawWmf copies the bytes into padded memory,
 * checks the optional placeable header and the standard header, works out the picture size, and
 * then draws. Without a placeable header it walks the records twice: once to find the window, once
 * to draw. walk checks each record's size before it hands a bounded Reader to a visitor. During
 * drawing that visitor is WmfPlayer, which passes each record through five handlers that update
 * Canvas state, draw, or fill the object table. Each handler reads fields through the Reader and
 * also runs libuemf's decoder, and any refusal stops the walk with a damage message.
 */
#include "metafile/Metafile.h"
#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileDib.h"
#include "metafile/MetafileReader.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <uwmf.h>

namespace tg::metafile {

namespace {

// A file that begins with this 32-bit value carries a placeable header ahead of the standard
// header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint64_t kArgs = U_SIZE_METARECORD; // where a record's fields start

// Converts libuemf's edge-stored rectangle to a QRectF spanning those corners, without normalising
// it.
QRectF box(const U_RECT16 &r)
{
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

QPointF point(const U_POINT16 &p)
{
    return QPointF(p.x, p.y);
}

QColor colour(const U_COLORREF &c)
{
    return QColor(c.Red, c.Green, c.Blue);
}

/// Walks the records after the header; visit() is false when a record's contents do not fit it.
using Visit = std::function<bool(uint8_t type, Reader record)>;

// Returns an empty string on success, that is, only when an end-of-file record is reached. Running
// off end first gives the incomplete message, and any bad record gives the damage message.
QString walk(const char *data, size_t from, size_t end, const QString &name, const Visit &visit)
{
    size_t offset = from;
    // Messages number the first record after the header as 2.
    for (qint64 index = 2;; ++index) {
        if (offset >= end)
            return incompleteMessage(name);
        const char *record = data + offset;
        auto damaged = [&](const char *what) {
            return damagedMessage(
                name,
                QStringLiteral("record %1 at byte %2 %3").arg(index).arg(offset).arg(QLatin1String(what)));
        };
        // U_WMRRECSAFE_get reads the size field unchecked: make sure the record head is there.
        uint32_t words = 0;
        if (end - offset < U_SIZE_METARECORD)
            return damaged("does not fit its size");
        std::memcpy(&words, record, 4);
        // Both sizes must agree: the word count read here doubled, and libuemf's byte size. A zero
        // size would loop forever on the same offset.
        const size_t size = U_WMRRECSAFE_get(record, data + end);
        if (size == 0 || uint64_t(words) * 2 != size)
            return damaged("does not fit its size");
        // The limit is checked after each record passes its size test, so even a well-formed file
        // with more than kMaxRecords records is refused.
        if (index > kMaxRecords)
            return damagedMessage(name, QStringLiteral("it has more than %1 records").arg(kMaxRecords));
        const uint8_t type = uint8_t(record[4]);
        // The Reader covers exactly size bytes, so any handler read past the record marks it
        // failed rather than touching the next record.
        if (!visit(type, Reader(record, size)))
            return damaged("holds more than its size");
        offset += size;
        // Bytes after the end-of-file record are never examined.
        if (type == U_WMR_EOF)
            return {};
    }
}

class WmfPlayer
{
public:
    WmfPlayer(Canvas &canvas, int tableSize) : m_canvas(canvas), m_tableSize(tableSize) {}
    bool play(uint8_t type, Reader r);
    const QString &problem() const { return m_problem; }

private:
    bool state(uint8_t type, Reader &r);
    bool figures(uint8_t type, Reader &r);
    bool objects(uint8_t type, Reader &r);
    bool text(uint8_t type, Reader &r);
    bool blit(uint8_t type, Reader &r);
    QPolygonF points(Reader &r, uint64_t offset, uint64_t count);
    Dib dib(Reader &r, uint64_t offset);

    Canvas &m_canvas;
    int m_tableSize;
    // Pixel allowance handed to every embedded-bitmap decode of this player.
    qint64 m_bitmapBudget = kMaxBitmapPixels;
    QString m_problem;
};

bool WmfPlayer::play(uint8_t type, Reader r)
{
    // Each handler returns true for record types it does not handle, so a record passes through
    // all five. The first false stops the chain, and the walk reports damage. A type no handler
    // knows is accepted and ignored.
    return state(type, r) && figures(type, r) && objects(type, r) && text(type, r) && blit(type, r);
}

QPolygonF WmfPlayer::points(Reader &r, uint64_t offset, uint64_t count)
{
    // count is at most a 16-bit value or a sum of them, so count * 4 cannot overflow, and has()
    // itself guards offset + length.
    if (!r.has(offset, count * 4)) {
        r.fail();
        return {};
    }
    QPolygonF out;
    out.reserve(qsizetype(count));
    for (uint64_t i = 0; i < count; ++i)
        out << r.point16(offset + i * 4);
    return out;
}

bool WmfPlayer::state(uint8_t type, Reader &r)
{
    DcState &s = m_canvas.state();
    const char *c = r.data();
    uint16_t mode = 0;
    U_COLORREF colourRef{};
    U_POINT16 p{}, q{};
    switch (type) {
    case U_WMR_SETBKCOLOR:
    case U_WMR_SETTEXTCOLOR:
        if (!(type == U_WMR_SETBKCOLOR ? U_WMRSETBKCOLOR_get(c, &colourRef)
                                       : U_WMRSETTEXTCOLOR_get(c, &colourRef)))
            return false;
        (type == U_WMR_SETBKCOLOR ? s.bkColour : s.textColour) = colour(colourRef);
        break;
    case U_WMR_SETBKMODE:
        if (!U_WMRSETBKMODE_get(c, &mode))
            return false;
        // Mode 1 is the GDI transparent mode; every other value is treated as opaque.
        s.bkOpaque = mode != 1;
        break;
    case U_WMR_SETPOLYFILLMODE:
        if (!U_WMRSETPOLYFILLMODE_get(c, &mode))
            return false;
        // Mode 2 is winding; any other value falls back to even-odd.
        s.fillRule = mode == 2 ? Qt::WindingFill : Qt::OddEvenFill;
        break;
    case U_WMR_SETROP2:
        if (!U_WMRSETROP2_get(c, &mode))
            return false;
        s.rop2 = mode;
        break;
    case U_WMR_SETTEXTALIGN:
        if (!U_WMRSETTEXTALIGN_get(c, &mode))
            return false;
        s.textAlign = mode;
        break;
    case U_WMR_SETWINDOWORG:
        if (!U_WMRSETWINDOWORG_get(c, &p))
            return false;
        s.windowOrg = point(p);
        break;
    case U_WMR_SETWINDOWEXT:
        if (!U_WMRSETWINDOWEXT_get(c, &p))
            return false;
        // A zero width or height is ignored and the previous extent kept.
        if (p.x != 0 && p.y != 0)
            s.windowExt = QSizeF(p.x, p.y);
        break;
    case U_WMR_OFFSETWINDOWORG:
        if (!U_WMROFFSETWINDOWORG_get(c, &p))
            return false;
        s.windowOrg += point(p);
        break;
    case U_WMR_SCALEWINDOWEXT:
        if (!U_WMRSCALEWINDOWEXT_get(c, &p, &q))
            return false;
        // p holds the divisors and q the multipliers. For example, an extent width 100 with q.x =
        // 3 and p.x = 2 becomes 150. Any zero leaves the extent unchanged.
        if (p.x != 0 && p.y != 0 && q.x != 0 && q.y != 0)
            s.windowExt = QSizeF(s.windowExt.width() * q.x / p.x, s.windowExt.height() * q.y / p.y);
        break;
    case U_WMR_SAVEDC:
        m_canvas.saveDc();
        break;
    case U_WMR_RESTOREDC: {
        int16_t which = 0;
        if (!U_WMRRESTOREDC_get(c, &which))
            return false;
        // The saved-state selector goes to the canvas unchanged, including negative values.
        m_canvas.restoreDc(which);
        break;
    }
    case U_WMR_MOVETO:
        if (!U_WMRMOVETO_get(c, &p))
            return false;
        m_canvas.moveTo(point(p));
        break;
    default:
        break;
    }
    return true;
}

bool WmfPlayer::figures(uint8_t type, Reader &r)
{
    const char *c = r.data();
    U_RECT16 rect{};
    U_POINT16 p{}, q{};
    switch (type) {
    case U_WMR_LINETO:
        if (!U_WMRLINETO_get(c, &p))
            return false;
        m_canvas.lineTo(point(p));
        break;
    case U_WMR_RECTANGLE:
        if (!U_WMRRECTANGLE_get(c, &rect))
            return false;
        m_canvas.rectangle(box(rect));
        break;
    case U_WMR_ELLIPSE:
        if (!U_WMRELLIPSE_get(c, &rect))
            return false;
        m_canvas.ellipse(box(rect));
        break;
    case U_WMR_ROUNDRECT: {
        int16_t w = 0, h = 0;
        if (!U_WMRROUNDRECT_get(c, &w, &h, &rect))
            return false;
        m_canvas.roundRect(box(rect), QSizeF(w, h));
        break;
    }
    case U_WMR_ARC:
    case U_WMR_PIE:
    case U_WMR_CHORD: {
        const bool ok = type == U_WMR_ARC   ? U_WMRARC_get(c, &p, &q, &rect)
                        : type == U_WMR_PIE ? U_WMRPIE_get(c, &p, &q, &rect)
                                            : U_WMRCHORD_get(c, &p, &q, &rect);
        if (!ok)
            return false;
        m_canvas.arc(type == U_WMR_ARC   ? Canvas::ArcKind::Arc
                     : type == U_WMR_PIE ? Canvas::ArcKind::Pie
                                         : Canvas::ArcKind::Chord,
                     box(rect), point(p), point(q));
        break;
    }
    case U_WMR_SETPIXEL: {
        U_COLORREF colourRef{};
        if (!U_WMRSETPIXEL_get(c, &colourRef, &p))
            return false;
        m_canvas.setPixel(point(p), colour(colourRef));
        break;
    }
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
        // The points are read through the bounded view first. A short record sets failed here, and
        // libuemf's decoder must then also accept the record before anything is drawn.
        const QPolygonF pts = points(r, kArgs + 2, r.u16(kArgs));
        uint16_t count = 0;
        const char *data = nullptr;
        if (r.failed() || !(type == U_WMR_POLYGON ? U_WMRPOLYGON_get(c, &count, &data)
                                                  : U_WMRPOLYLINE_get(c, &count, &data)))
            return false;
        type == U_WMR_POLYGON ? m_canvas.polygon(pts) : m_canvas.polyline(pts);
        break;
    }
    case U_WMR_POLYPOLYGON: {
        // Layout: figure count, one 16-bit count per figure, then all points. For example, two
        // figures of 3 and 4 points put the counts at kArgs+2 and kArgs+4 and seven 4-byte points
        // from kArgs+6.
        const uint64_t figures = r.u16(kArgs);
        std::vector<uint64_t> counts;
        uint64_t total = 0;
        for (uint64_t i = 0; i < figures; ++i) {
            counts.push_back(r.u16(kArgs + 2 + 2 * i));
            total += counts.back();
        }
        const QPolygonF all = points(r, kArgs + 2 + 2 * figures, total);
        uint16_t n = 0;
        const uint16_t *countsAt = nullptr;
        const char *pointsAt = nullptr;
        if (r.failed() || !U_WMRPOLYPOLYGON_get(c, &n, &countsAt, &pointsAt))
            return false;
        std::vector<QPolygonF> polys;
        qsizetype at = 0;
        for (uint64_t count : counts) {
            // The flat point list is cut into figures in order, each taking the next count points.
            polys.push_back(all.mid(at, qsizetype(count)));
            at += qsizetype(count);
        }
        m_canvas.polyPolygon(polys);
        break;
    }
    case U_WMR_INTERSECTCLIPRECT:
    case U_WMR_EXCLUDECLIPRECT:
        if (!(type == U_WMR_INTERSECTCLIPRECT ? U_WMRINTERSECTCLIPRECT_get(c, &rect)
                                              : U_WMREXCLUDECLIPRECT_get(c, &rect)))
            return false;
        type == U_WMR_INTERSECTCLIPRECT ? m_canvas.intersectClipRect(box(rect))
                                        : m_canvas.excludeClipRect(box(rect));
        break;
    case U_WMR_OFFSETCLIPRGN:
        if (!U_WMROFFSETCLIPRGN_get(c, &p))
            return false;
        m_canvas.offsetClip(point(p));
        break;
    default:
        break;
    }
    return true;
}

bool WmfPlayer::objects(uint8_t type, Reader &r)
{
    const char *c = r.data();
    switch (type) {
    case U_WMR_SELECTOBJECT:
    case U_WMR_DELETEOBJECT: {
        uint16_t index = 0;
        if (!(type == U_WMR_SELECTOBJECT ? U_WMRSELECTOBJECT_get(c, &index)
                                         : U_WMRDELETEOBJECT_get(c, &index)))
            return false;
        type == U_WMR_SELECTOBJECT ? m_canvas.select(index) : m_canvas.remove(index);
        break;
    }
    case U_WMR_CREATEPENINDIRECT: {
        U_PEN logical{};
        if (!U_WMRCREATEPENINDIRECT_get(c, &logical))
            return false;
        Pen pen;
        // Only the low four bits, the GDI line style, are kept.
        pen.style = logical.Style & 0xF;
        const int16_t width = int16_t(logical.Widthw[0]);
        pen.width = std::abs(width);
        // Widths of -1, 0 and 1 are cosmetic. A width of -3 becomes a 3-unit, non-cosmetic pen.
        pen.cosmetic = width <= 1 && width >= -1;
        pen.colour = colour(logical.Color);
        // New objects go into the first free slot of a table sized by the header's object count.
        m_canvas.createInFreeSlot(pen, m_tableSize);
        break;
    }
    case U_WMR_CREATEBRUSHINDIRECT: {
        const char *logical = nullptr;
        // logical - c is the brush's offset inside the record; the whole brush must lie inside it.
        if (!U_WMRCREATEBRUSHINDIRECT_get(c, &logical) || !r.has(logical - c, U_SIZE_WLOGBRUSH))
            return false;
        Reader b(logical, U_SIZE_WLOGBRUSH);
        // Brush fields: style at byte 0, colour bytes at 2 to 5, hatch at 6.
        m_canvas.createInFreeSlot(Brush{b.u16(0), b.colour(2), b.u16(6), {}}, m_tableSize);
        break;
    }
    case U_WMR_DIBCREATEPATTERNBRUSH: {
        const uint16_t usage = r.u16(kArgs + 2);
        // Palette-index patterns are not decoded; an empty Dib stands in, so the brush still takes
        // its slot.
        const Dib pattern = usage == U_DIB_PAL_COLORS ? Dib{} : dib(r, kArgs + 4);
        if (pattern.kind == Dib::Damaged)
            return false;
        m_canvas.createInFreeSlot(Brush{gdi::BrushPattern, Qt::gray, 0, pattern.image}, m_tableSize);
        break;
    }
    case U_WMR_CREATEFONTINDIRECT: {
        const char *logical = nullptr;
        if (!U_WMRCREATEFONTINDIRECT_get(c, &logical) || !r.has(logical - c, U_SIZE_FONT_CORE))
            return false;
        // The font view runs from the font to the end of the record, so the face-name loop stops
        // at the record's edge.
        Reader f = r.sub(logical - c, r.size() - uint64_t(logical - c));
        Font font;
        font.height = f.i16(offsetof(U_FONT, Height));
        font.width = f.i16(offsetof(U_FONT, Width));
        font.escapement = f.i16(offsetof(U_FONT, Escapement));
        font.weight = f.i16(offsetof(U_FONT, Weight));
        font.italic = f.u8(offsetof(U_FONT, Italic));
        font.underline = f.u8(offsetof(U_FONT, Underline));
        font.strikeOut = f.u8(offsetof(U_FONT, StrikeOut));
        // The face name runs to its terminating zero, at most 32 bytes, never past the record.
        for (uint64_t i = 0; i < 32 && f.has(U_SIZE_FONT_CORE + i, 1); ++i) {
            const uint8_t ch = f.u8(U_SIZE_FONT_CORE + i);
            if (ch == 0)
                break;
            // Each byte becomes the character with that code point (Latin-1).
            font.face += QChar(ch);
        }
        m_canvas.createInFreeSlot(font, m_tableSize);
        break;
    }
    case U_WMR_CREATEPALETTE:
    case U_WMR_CREATEPATTERNBRUSH:
    case U_WMR_CREATEREGION:
    case U_WMR_CREATEBITMAPINDIRECT:
    case U_WMR_CREATEBITMAP:
        // These take a slot too; leaving them out would shift every later index.
        m_canvas.createInFreeSlot(Placeholder{}, m_tableSize);
        break;
    default:
        break;
    }
    // Catches reads that fell outside the record in the brush-pattern and font cases.
    return !r.failed();
}

bool WmfPlayer::text(uint8_t type, Reader &r)
{
    if (type != U_WMR_TEXTOUT && type != U_WMR_EXTTEXTOUT)
        return true;
    Canvas::Text t;
    uint64_t length = 0;
    uint64_t stringAt = 0;
    if (type == U_WMR_TEXTOUT) {
        // Length, the string padded to an even size, then y and x.
        const int16_t n = r.i16(kArgs);
        // A negative length counts as zero. A length of 5 pads to 6, putting y at stringAt+6 and x
        // at stringAt+8.
        length = n < 0 ? 0 : uint64_t(n);
        stringAt = kArgs + 2;
        const uint64_t padded = (length + 1) / 2 * 2;
        t.reference = QPointF(r.i16(stringAt + padded + 2), r.i16(stringAt + padded));
    } else {
        // y, x, length, options, an optional rectangle, the string, optional advances.
        t.reference = QPointF(r.i16(kArgs + 2), r.i16(kArgs));
        const int16_t n = r.i16(kArgs + 4);
        length = n < 0 ? 0 : uint64_t(n);
        t.options = r.u16(kArgs + 6);
        stringAt = kArgs + 8;
        // The rectangle is present only when one of these options is set.
        if (t.options & (gdi::TextOpaque | gdi::TextClipped)) {
            t.box = QRectF(r.point16(stringAt), r.point16(stringAt + 4));
            stringAt += 8;
        }
    }
    // This also catches any of the field reads above that overran the record.
    if (r.failed() || !r.has(stringAt, length))
        return false;
    for (uint64_t i = 0; i < length; ++i)
        t.string += QChar(r.u8(stringAt + i));
    const uint64_t advancesAt = stringAt + (length + 1) / 2 * 2;
    // Advances are optional. When they do not fit they are dropped, and the text is still drawn.
    if (type == U_WMR_EXTTEXTOUT && r.has(advancesAt, 2 * length))
        for (uint64_t i = 0; i < length; ++i)
            t.advances.push_back(r.i16(advancesAt + 2 * i));
    // libuemf's decoder agrees with the layout checked above before we draw.
    const char *c = r.data();
    U_POINT16 where{};
    int16_t n = 0;
    const char *string = nullptr;
    if (type == U_WMR_TEXTOUT) {
        // The decoders' outputs are unused; only their acceptance of the record matters.
        if (!U_WMRTEXTOUT_get(c, &where, &n, &string))
            return false;
    } else {
        uint16_t options = 0;
        const int16_t *dx = nullptr;
        U_RECT16 rect{};
        if (!U_WMREXTTEXTOUT_get(c, &where, &n, &options, &string, &dx, &rect))
            return false;
    }
    m_canvas.text(t);
    return true;
}

Dib WmfPlayer::dib(Reader &r, uint64_t offset)
{
    // has(offset, 0) only checks that offset is not past the record's end.
    if (!r.has(offset, 0))
        return Dib{Dib::Damaged, {}, QStringLiteral("an embedded bitmap lies outside its record")};
    Dib decoded = decodePackedDib(r.sub(offset, r.size() - offset), m_bitmapBudget);
    if (decoded.kind == Dib::Damaged)
        m_problem = decoded.problem;
    return decoded;
}

// The destination and source of a blit record, read with the offsets of libuemf's layout T.
template <typename T> void stretchFields(Reader &r, QRectF &dest, QRectF &src)
{
    // Coordinates are signed 16-bit values.
    src = QRectF(QPointF(r.i16(offsetof(T, xSrc)), r.i16(offsetof(T, ySrc))),
                 QSizeF(r.i16(offsetof(T, wSrc)), r.i16(offsetof(T, hSrc))));
    dest = QRectF(QPointF(r.i16(offsetof(T, xDst)), r.i16(offsetof(T, yDst))),
                  QSizeF(r.i16(offsetof(T, wDst)), r.i16(offsetof(T, hDst))));
}

template <typename T> void bitBltFields(Reader &r, QRectF &dest, QRectF &src)
{
    // A bit-block transfer uses one size for both source and destination.
    const QSizeF size(r.i16(offsetof(T, Width)), r.i16(offsetof(T, Height)));
    src = QRectF(QPointF(r.i16(offsetof(T, xSrc)), r.i16(offsetof(T, ySrc))), size);
    dest = QRectF(QPointF(r.i16(offsetof(T, xDst)), r.i16(offsetof(T, yDst))), size);
}

bool WmfPlayer::blit(uint8_t type, Reader &r)
{
    QRectF dest, src;
    uint64_t dibAt = 0;
    // Blits without a bitmap are one word shorter and paint with the brush.
    const bool withBitmap = type == U_WMR_STRETCHDIB || !U_TEST_NOPXB(uint32_t(r.size()), r.u8(5));
    switch (type) {
    case U_WMR_DIBSTRETCHBLT:
        if (withBitmap)
            stretchFields<U_WMRDIBSTRETCHBLT_PX>(r, dest, src);
        else
            stretchFields<U_WMRDIBSTRETCHBLT_NOPX>(r, dest, src);
        // dibAt is taken from the with-bitmap layout and is only used when withBitmap is true.
        dibAt = offsetof(U_WMRDIBSTRETCHBLT_PX, dib);
        break;
    case U_WMR_DIBBITBLT:
        if (withBitmap)
            bitBltFields<U_WMRDIBBITBLT_PX>(r, dest, src);
        else
            bitBltFields<U_WMRDIBBITBLT_NOPX>(r, dest, src);
        dibAt = offsetof(U_WMRDIBBITBLT_PX, dib);
        break;
    case U_WMR_STRETCHDIB:
        // Palette-index bitmaps are skipped. The result still reflects whether the usage read
        // itself fitted.
        if (r.u16(offsetof(U_WMRSTRETCHDIB, cUsage)) == U_DIB_PAL_COLORS)
            return !r.failed();
        stretchFields<U_WMRSTRETCHDIB>(r, dest, src);
        dibAt = offsetof(U_WMRSTRETCHDIB, dib);
        break;
    case U_WMR_PATBLT: {
        U_POINT16 p{}, size{};
        uint32_t rop = 0;
        if (!U_WMRPATBLT_get(r.data(), &p, &size, &rop))
            return false;
        m_canvas.patBlt(QRectF(point(p), QSizeF(size.x, size.y)), rop);
        return true;
    }
    default:
        return true;
    }
    // The raster operation is read at kArgs for all three bitmap blit types.
    const uint32_t rop = r.u32(kArgs);
    if (r.failed())
        return false;
    if (!withBitmap) {
        m_canvas.patBlt(dest, rop);
        return true;
    }
    const Dib bitmap = dib(r, dibAt);
    if (bitmap.kind == Dib::Damaged)
        return false;
    // Only now, with the bitmap known to fit the record, may libuemf's decoder look at it.
    U_POINT16 a{}, b{}, c{}, d{};
    uint16_t usage = 0;
    uint32_t rop3 = 0;
    const char *packed = nullptr;
    // As with text, only the decoder's acceptance is used; its outputs are discarded.
    const int checked =
        type == U_WMR_DIBSTRETCHBLT ? U_WMRDIBSTRETCHBLT_get(r.data(), &a, &b, &c, &d, &rop3, &packed)
        : type == U_WMR_DIBBITBLT   ? U_WMRDIBBITBLT_get(r.data(), &a, &b, &c, &rop3, &packed)
                                    : U_WMRSTRETCHDIB_get(r.data(), &a, &b, &c, &d, &usage, &rop3, &packed);
    if (!checked)
        return false;
    // A bitmap that is neither damaged nor decoded is left undrawn, and the record still counts as
    // good.
    if (bitmap.kind != Dib::Ok)
        return true;
    // Source rows count from the bottom of a bottom-up bitmap.
    Reader header = r.sub(dibAt, r.size() - dibAt);
    // A 12-byte core header is always bottom-up. Otherwise a positive height at byte 8 means
    // bottom-up. For example, image height 100 with source top 10 and height 20 moves the top to
    // 70.
    if (header.u32(0) == 12 || header.i32(8) > 0)
        src.moveTop(bitmap.image.height() - src.top() - src.height());
    m_canvas.bitmap(dest, bitmap.image, src, rop);
    return true;
}

} // namespace

Drawing drawWmf(const QByteArray &bytes, const QString &name)
{
    // The padded copy gives libuemf's decoders aligned memory and zeroed slack past the last
    // record.
    const PaddedCopy copy(bytes);
    const char *data = copy.data();
    const size_t size = copy.size();

    // The headers are read here rather than with wmfheader_get, which wants 22 bytes more than a
    // placeable header holds and so refuses small, good files. Both are fixed layouts.
    Reader file(data, size);
    const bool hasPlaceable = file.u32(0) == kPlaceableKey;
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    const uint64_t headerAt = hasPlaceable ? U_SIZE_WMRPLACEABLE : 0;
    // If the placeable header is cut short, the standard header after it cannot fit either, so the
    // check below refuses the file.
    if (hasPlaceable && file.has(0, U_SIZE_WMRPLACEABLE))
        std::memcpy(&placeable, data, U_SIZE_WMRPLACEABLE);
    if (file.has(headerAt, U_SIZE_WMRHEADER))
        std::memcpy(&header, data + headerAt, U_SIZE_WMRHEADER);
    else
        file.fail();
    // Writers disagree on whether the size in the header counts the placeable header, so it only
    // has to be believable; the records, up to the end-of-file record, say where the file ends.
    const uint64_t words = uint64_t(header.Sizew[0]) | uint64_t(header.Sizew[1]) << 16;
    // The size is two 16-bit halves, low first; halves 0x0010 and 0x0001 give 0x10010 words. The
    // header must give its own size in words, a type of 1 or 2, and a total no smaller than
    // itself.
    if (file.failed() || header.Size16w != U_SIZE_WMRHEADER / 2 || (header.iType != 1 && header.iType != 2) ||
        2 * words < U_SIZE_WMRHEADER)
        return Drawing::refused(damagedMessage(name, QStringLiteral("its header is damaged")));
    const size_t headerEnd = headerAt + U_SIZE_WMRHEADER;
    // The whole buffer is the walking limit; the end-of-file record marks where the picture really
    // ends.
    const uint64_t end = size;

    // The size: the placeable header's box at its units per inch, shown at 96 pixels per inch;
    // without one, the window the records set, one logical unit to a pixel.
    QPointF windowOrg;
    QSizeF windowExt;
    qint64 width = 0, height = 0;
    if (hasPlaceable) {
        // A zero units-per-inch value would divide by zero in the size below.
        if (placeable.Inch == 0)
            return Drawing::refused(damagedMessage(name, QStringLiteral("its header gives no units per inch")));
        const QRectF bounds = box(placeable.Dst);
        windowOrg = bounds.topLeft();
        windowExt = bounds.size();
        // For example, a box 1440 units wide at 1440 units per inch gives 96 pixels.
        width = std::llround(std::abs(bounds.width()) * 96 / placeable.Inch);
        height = std::llround(std::abs(bounds.height()) * 96 / placeable.Inch);
    } else {
        // The first window the records set (y comes before x in these records).
        std::optional<QPointF> org;
        std::optional<QSizeF> extent;
        // This first walk also checks every record's size before any drawing. Only the first
        // extent and origin are kept.
        const QString failed = walk(data, headerEnd, size_t(end), name, [&](uint8_t type, Reader r) {
            if (type == U_WMR_SETWINDOWEXT && !extent)
                extent = QSizeF(r.i16(kArgs + 2), r.i16(kArgs));
            else if (type == U_WMR_SETWINDOWORG && !org)
                org = QPointF(r.i16(kArgs + 2), r.i16(kArgs));
            // A record too short for the fields read here counts as damaged.
            return !r.failed();
        });
        if (!failed.isEmpty())
            return Drawing::refused(failed);
        if (!extent)
            return Drawing::refused(
                QStringLiteral("%1: the picture has no size (no placeable header and no window extent)")
                    .arg(name));
        windowOrg = org.value_or(QPointF());
        windowExt = *extent;
        width = std::llround(std::abs(windowExt.width()));
        height = std::llround(std::abs(windowExt.height()));
    }
    // This catches a zero-sized placeable box or a first window extent of zero.
    if (windowExt.width() == 0 || windowExt.height() == 0)
        return Drawing::refused(QStringLiteral("%1: the picture has no pixels").arg(name));
    // Tiny pictures round to at least one pixel. A box 5 units wide at 1440 units per inch gives
    // 0.33 pixels, rounding to 0, and so becomes 1.
    Drawing image = blankPicture(std::max<qint64>(width, 1), std::max<qint64>(height, 1), name);
    // A failed Drawing from blankPicture is returned unchanged.
    if (!image)
        return image;

    {
        // The canvas lives only inside this block, so it is gone before image is returned.
        Canvas canvas(image.image, Mapping::WindowToOutput);
        canvas.state().windowOrg = windowOrg;
        canvas.state().windowExt = windowExt;
        // The header's object count sizes the object table that the player fills.
        WmfPlayer player(canvas, header.nObjects);
        const QString failed = walk(data, headerEnd, size_t(end), name,
                                    [&player](uint8_t type, Reader r) { return player.play(type, r); });
        if (!failed.isEmpty())
            return Drawing::refused(player.problem().isEmpty() ? failed
                                                            : damagedMessage(name, player.problem()));
    }
    return image;
}

} // namespace tg::metafile
