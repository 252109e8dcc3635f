#pragma once

#include <QPoint>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Pixel geometry behind the canvas: which pixels a wide stroke, an ellipse or a
// polygon row covers, and how a stretch maps destination pixels to source pixels.
// Exact integer tests decide every pixel; doubles only narrow down where to look.
namespace tg::raster::detail {

using i64 = int64_t;
__extension__ typedef __int128 i128;

/// Pixels left..right (inclusive) of one row; empty when left > right.
struct Span
{
    i64 left = 0;
    i64 right = -1;
    bool isEmpty() const { return left > right; }
};

/**
 * The stroke of a wide pen: the pixels whose centre lies within width / 2 of
 * the segment between the two end points. For odd widths the segment runs
 * through the centres of the end pixels; for even widths it runs along their
 * top-left corners, so a horizontal stroke covers exactly width rows.
 */
class Capsule
{
public:
    /// Nothing when the stroke cannot touch a picture of the given size.
    static std::optional<Capsule> make(int x1, int y1, int x2, int y2, int width, int pictureWidth,
                                       int pictureHeight);

    /// The rows the stroke may cover, clipped to the picture.
    std::pair<i64, i64> rows(int pictureHeight) const;
    /// The stroke's pixels in row y, clipped to the picture (the stroke is convex: one span).
    Span span(i64 y, int pictureWidth) const;
    bool contains(i64 x, i64 y) const;

private:
    // End points and radius in half pixels.
    i64 m_ax = 0, m_ay = 0, m_bx = 0, m_by = 0;
    i64 m_radius = 0;
    // A pixel's centre in half pixels is 2 * x + m_offset.
    int m_offset = 0;
};

/**
 * The pixels of an ellipse inscribed in [left, left + width) x [top, top + height):
 * those whose centre lies inside the ellipse touching the box's edges, widened
 * so every row and column of the box holds at least its middle pixel (thin
 * ellipses still reach their box's edges, and 1 x 1 and 2 x 2 work).
 */
class EllipseRows
{
public:
    EllipseRows(i64 left, i64 top, i64 width, i64 height);
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    /// The shape's pixels in row y (empty above and below the box); symmetric about the middle.
    Span span(i64 y) const;
    /// Points along the ellipse through the centres of its outermost pixels, for a wide pen.
    std::vector<QPoint> outlinePoints() const;

private:
    i64 widestOffset(i64 dy) const;

    i64 m_left, m_top, m_width, m_height;
    bool m_exact;
};

/// Where the row y crosses the closed polygon's edges: each crossing as the first pixel at or
/// right of it, sorted. Edges count over [lower y, upper y), so a vertex is never counted twice.
void scanlineCrossings(const std::vector<QPoint> &points, i64 y, std::vector<i64> &out);

/// For each destination pixel of [d1, d2) that lies in [0, destSize), the source pixel of
/// [s1, s2) its centre falls in (mirrored when one range runs backwards), or -1 when that is
/// outside [0, sourceSize).
std::vector<int> stretchMap(int d1, int d2, int s1, int s2, int destSize, int sourceSize);

} // namespace tg::raster::detail
