#pragma once

#include "raster/Picture.h"

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tg::raster {

/**
 * Drawing on a 24-bit picture, with the rules of an ordinary raster canvas:
 * - a line from A to B sets every pixel of its path except B (for a pen of
 *   width 1); wide pens draw a stroke of that width between the given end
 *   points with round ends, so joined lines leave no gaps;
 * - rectangles and ellipses take their bounding box as [x1, x2) x [y1, y2):
 *   the right column and bottom row are outside; the outline is drawn with
 *   the pen and the inside filled with the brush;
 * - the flood fill is a border fill: four-connected, starting at the seed,
 *   spreading over every pixel that is not the border colour, painting the
 *   brush colour. A seed outside the picture or on the border colour changes
 *   nothing.
 * All drawing clips at the picture's edges.
 */
class Canvas
{
public:
    explicit Canvas(Picture &picture) : m_picture(&picture) {}

    Picture &picture() { return *m_picture; }

    void setPen(Rgb colour, int width = 1)
    {
        m_penColour = colour;
        m_penWidth = width < 1 ? 1 : width;
    }
    void setPenColour(Rgb colour) { m_penColour = colour; }
    void setPenWidth(int width) { m_penWidth = width < 1 ? 1 : width; }
    Rgb penColour() const { return m_penColour; }
    int penWidth() const { return m_penWidth; }

    void setBrush(Rgb colour)
    {
        m_brushColour = colour;
        m_brushClear = false;
    }
    /// A clear brush: rectangles, ellipses and polygons draw only their outline.
    void setBrushClear() { m_brushClear = true; }
    Rgb brushColour() const { return m_brushColour; }

    /// Lines (lineTo, polyline, polyBezier) take their points in the coordinates of a larger
    /// drawing whose pixel origin lies at `origin` of the picture, i.e. a point p lands on pixel
    /// p - origin: the picture is a window cut from that drawing, with the same pixels it would have
    /// there. Coordinates must stay within +-2^30. Other shapes are not moved.
    void setLineOrigin(QPoint origin) { m_lineOrigin = origin; }

    void moveTo(int x, int y) { m_pos = QPoint(x, y); }
    void lineTo(int x, int y);
    QPoint penPos() const { return m_pos; }
    void line(int x1, int y1, int x2, int y2)
    {
        moveTo(x1, y1);
        lineTo(x2, y2);
    }

    void rectangle(int x1, int y1, int x2, int y2);
    /// Fills [x1, x2) x [y1, y2) with the brush, no outline.
    void fillRect(int x1, int y1, int x2, int y2);
    void ellipse(int x1, int y1, int x2, int y2);
    /// Closed polygon: outline with the pen, inside (alternate rule) with the brush.
    /// Leaves the pen position where it was.
    void polygon(const std::vector<QPoint> &points);
    /// Open chain of lines through the points (the last point's pixel is not set).
    /// Leaves the pen position where it was.
    void polyline(const std::vector<QPoint> &points);
    /// Chain of cubic Bezier curves: points 0..3 are the first curve, then every
    /// further three points one more curve starting at the previous end point;
    /// points that do not complete a curve are ignored. The curves are flattened
    /// into a polyline, so the final end point's pixel is not set (with a pen of
    /// width 1). Leaves the pen position where it was.
    void polyBezier(const std::vector<QPoint> &points);

    /// Border fill from (x, y) with the brush colour until the border colour.
    /// With a clear brush nothing is painted.
    void floodFill(int x, int y, Rgb border);

    /// Copies the whole of source with its top-left corner at (x, y).
    void draw(int x, int y, const Picture &source);
    /// Copies the source rectangle [sx1, sx2) x [sy1, sy2) stretched onto
    /// [dx1, dx2) x [dy1, dy2) (nearest neighbour, like a plain stretch blit).
    /// A range given backwards mirrors; destination pixels whose source pixel
    /// lies off the source keep their colour.
    void copyRect(int dx1, int dy1, int dx2, int dy2, const Picture &source, int sx1, int sy1, int sx2,
                  int sy2);
    /// Stretches the whole of source onto [x1, x2) x [y1, y2).
    void stretchDraw(int x1, int y1, int x2, int y2, const Picture &source);

    void setFont(const QFont &font) { m_font = font; }
    const QFont &font() const { return m_font; }
    void setFontColour(Rgb colour) { m_fontColour = colour; }
    /// Draws text with its top-left corner at (x, y) on the current picture,
    /// without a background.
    void textOut(int x, int y, const QString &text);
    /// Width and height the text takes in the current font.
    QSize textExtent(const QString &text) const;

private:
    void plot(int x, int y, Rgb c)
    {
        if (m_picture->contains(x, y))
            m_picture->setPixel(x, y, c);
    }
    void thinLine(int x1, int y1, int x2, int y2, Rgb c);
    void wideLine(int x1, int y1, int x2, int y2, Rgb c, int width);
    void polygonOutline(const std::vector<QPoint> &points);
    void joinedLines(const std::vector<QPoint> &points, QPoint origin);
    QFont textFont() const;

    Picture *m_picture;
    Rgb m_penColour = kBlack;
    int m_penWidth = 1;
    Rgb m_brushColour = kWhite;
    bool m_brushClear = false;
    QPoint m_pos;
    QPoint m_lineOrigin;
    // The rows of the short steps of a wide pen of width m_stepWidth, worked out when first drawn:
    // one list per step (dx, dy) within kStepReach, from -(width + kStepReach) to +(width + kStepReach)
    // around the start point, each row its first and last pixel (first > last when none).
    static constexpr int kStepCacheWidth = 64;
    static constexpr int kStepReach = 2;
    int m_stepWidth = 0;
    std::array<std::vector<std::pair<int64_t, int64_t>>, (2 * kStepReach + 1) * (2 * kStepReach + 1)> m_stepRows;
    QFont m_font;
    Rgb m_fontColour = kBlack;
};

} // namespace tg::raster
