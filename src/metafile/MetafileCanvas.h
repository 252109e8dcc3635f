#pragma once

#include "metafile/Metafile.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <optional>
#include <variant>
#include <vector>

namespace tg::metafile {

/// More records than this is not a picture anyone drew; the file is refused.
inline constexpr qint64 kMaxRecords = 5'000'000;
/// What all the bitmaps of one file may decode to, together.
inline constexpr qint64 kMaxBitmapPixels = 4 * kMaxPixels;

/// "<name>: the metafile is damaged (<why>)".
QString damagedMessage(const QString &name, const QString &why);
/// "<name>: the metafile is incomplete (...)".
QString incompleteMessage(const QString &name);
/// A white picture of w x h pixels, checked against kMaxPixels before anything is allocated.
Drawing blankPicture(qint64 w, qint64 h, const QString &name);
/// True when every element of t is a finite number.
bool isFinite(const QTransform &t);

/// The drawing constants both metafile types share, with the values the files carry.
namespace gdi {
enum PenStyle : uint32_t {
    PenSolid = 0,
    PenDash,
    PenDot,
    PenDashDot,
    PenDashDotDot,
    PenNull,
    PenInsideFrame
};
enum BrushStyle : uint32_t { BrushSolid = 0, BrushNull = 1, BrushHatched = 2, BrushPattern = 3 };
enum MapMode : uint32_t {
    MapText = 1,
    MapLoMetric,
    MapHiMetric,
    MapLoEnglish,
    MapHiEnglish,
    MapTwips,
    MapIsotropic,
    MapAnisotropic
};
enum TextAlign : uint32_t {
    AlignUpdateCp = 1,
    AlignRight = 2,
    AlignCenter = 6,
    AlignBottom = 8,
    AlignBaseline = 24
};
enum TextOption : uint32_t { TextOpaque = 2, TextClipped = 4 };
enum RegionMode : uint32_t { RegionAnd = 1, RegionOr, RegionXor, RegionDiff, RegionCopy };
enum RasterOp : uint32_t {
    SrcCopy = 0x00CC0020,
    SrcPaint = 0x00EE0086,
    SrcAnd = 0x008800C6,
    SrcInvert = 0x00660046,
    NotSrcCopy = 0x00330008,
    PatCopy = 0x00F00021,
    PatInvert = 0x005A0049,
    DstInvert = 0x00550009,
    Blackness = 0x00000042,
    Whiteness = 0x00FF0062,
};
} // namespace gdi

struct Pen
{
    uint32_t style = gdi::PenSolid;
    double width = 0; ///< logical units; 0 (or a cosmetic pen) draws one pixel wide
    bool cosmetic = true;
    QColor colour = Qt::black;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

struct Brush
{
    uint32_t style = gdi::BrushSolid;
    QColor colour = Qt::white;
    uint32_t hatch = 0;
    QImage pattern; ///< for pattern brushes
};

struct Font
{
    int height = 0; ///< logical units; negative: character height, positive: cell height
    int width = 0;
    int escapement = 0; ///< tenths of a degree, counterclockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
};

/// Objects that take a slot in the table but draw nothing here (palettes, regions, colour spaces).
struct Placeholder
{
};

using Object = std::variant<std::monostate, Pen, Brush, Font, Placeholder>;

/// How logical coordinates reach the picture.
enum class Mapping {
    ReferenceDevice, ///< EMF: map modes, window and viewport give reference-device pixels
    WindowToOutput,  ///< WMF: the window is stretched over the whole picture
};

/// Everything SaveDC keeps.
struct DcState
{
    Pen pen;
    Brush brush;
    Font font;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    bool bkOpaque = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    uint32_t textAlign = 0;
    int rop2 = 13; // copy pen
    uint32_t mapMode = gdi::MapText;
    QPointF windowOrg, viewportOrg;
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    QPointF current;
    bool clockwise = false;
    std::optional<QRegion> clip; ///< in picture pixels; none: the whole picture
};

/**
 * A device context that plays metafile drawing records onto a QImage through
 * QPainter. Geometry arrives in logical units and is mapped to picture pixels
 * here, so clipping, pens and text all work in one space. Object indexes,
 * save depth and bitmap pixels are bounded: what exceeds a bound is ignored.
 */
class Canvas
{
public:
    static constexpr int kMaxObjects = 65536;
    static constexpr int kMaxSaveDepth = 1024;

    /// deviceToOutput maps reference-device pixels to the picture (ReferenceDevice mapping only).
    Canvas(QImage &image, Mapping mapping, QTransform deviceToOutput = {}, QPointF pixelsPerMm = {});

    DcState &state() { return m_state; }
    /// Logical units to picture pixels under the current state.
    QTransform transform() const;

    // Objects.
    void createAt(uint32_t index, Object object);
    /// WMF: the object takes the lowest free slot of a table of the given size (0: unbounded).
    void createInFreeSlot(Object object, int tableSize);
    void select(uint32_t index);
    void selectStock(uint32_t stockIndex);
    void remove(uint32_t index);

    // State.
    void saveDc();
    void restoreDc(int which);
    void clipChanged() { m_clipDirty = true; }
    void combineClip(const QRegion &region, uint32_t mode);
    void intersectClipRect(const QRectF &logical);
    void excludeClipRect(const QRectF &logical);
    void offsetClip(QPointF logical);
    /// A logical rectangle as picture pixels (clipped to a safe range).
    QRegion regionFor(const QRectF &logical) const;
    /// Rectangles in reference-device pixels as picture pixels.
    QRegion deviceRegion(const std::vector<QRectF> &deviceRects) const;

    // Figures.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const QPolygonF &points);
    void polylineTo(const QPolygonF &points);
    void polygon(const QPolygonF &points);
    void polyPolygon(const std::vector<QPolygonF> &polygons);
    void polyBezier(const QPolygonF &points);
    void polyBezierTo(const QPolygonF &points);
    void polyDraw(const QPolygonF &points, const std::vector<uint8_t> &types);
    void rectangle(const QRectF &box);
    void roundRect(const QRectF &box, QSizeF corner);
    void ellipse(const QRectF &box);
    enum class ArcKind { Arc, Chord, Pie };
    void arc(ArcKind kind, const QRectF &box, QPointF start, QPointF end);
    void arcTo(const QRectF &box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(QPointF p, const QColor &colour);
    void fillRegion(const std::vector<QRectF> &logicalRects, const Brush &brush);

    // Paths.
    void beginPath();
    void endPath() { m_pathOpen = false; }
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void widenPath();
    void selectClipPath(uint32_t mode);

    // Text and bitmaps.
    struct Text
    {
        QPointF reference;
        QString string;
        std::vector<double> advances; ///< logical units, one per character, or empty
        uint32_t options = 0;
        std::optional<QRectF> box;
        bool advancedGraphics = false;
    };
    void text(const Text &t);
    /// dest in logical units (negative sizes mirror); src in bitmap pixels.
    void bitmap(const QRectF &dest, const QImage &image, const QRectF &src, uint32_t rop);
    void patBlt(const QRectF &dest, uint32_t rop);

private:
    QTransform pageTransform() const;
    double penScale(const QTransform &xf) const;
    QPen qPen(const QTransform &xf) const;
    QBrush qBrush(const Brush &brush) const;
    bool prepare(); // false: the ROP draws nothing
    void draw(const QPainterPath &logical, bool fill, bool stroke);
    void fillDevicePath(const QPainterPath &device);
    void strokeDevicePath(const QPainterPath &device);
    void pathLineTo(const QTransform &xf, QPointF p);
    QRegion pathRegion() const;
    QRectF clipBounds() const;
    QRegion pixelRegion(const QPolygonF &pixels, bool axisAligned) const;
    Object *object(uint32_t index);

    QImage &m_image;
    QPainter m_painter;
    Mapping m_mapping;
    QTransform m_deviceToOutput;
    QPointF m_pixelsPerMm;
    DcState m_state;
    std::vector<DcState> m_saved;
    std::vector<Object> m_objects;
    int m_droppedSaves = 0; ///< saves beyond kMaxSaveDepth, so that their restores still pair up
    QPainterPath m_path;    ///< picture pixels
    bool m_pathOpen = false;
    bool m_figureOpen = false; ///< a line drawn into the path continues the last figure
    bool m_clipDirty = true;
};

} // namespace tg::metafile
