#pragma once

// Tracing a picture of cell labels into polygons that fit together exactly: the boundary between two
// cells is found once, simplified once and used by both, so the polygons leave no gap and do not overlap
// at any scale.

#include <QPoint>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tg::vector {

/// One label per pixel, row after row. Every value is a region of its own (0 included); -1 stands for
/// the outside of the picture and is never stored.
struct LabelMap
{
    int width = 0;
    int height = 0;
    std::vector<int32_t> labels;

    LabelMap() = default;
    LabelMap(int w, int h, int32_t fill = 0) : width(w), height(h), labels(size_t(w) * size_t(h), fill) {}
    int32_t at(int x, int y) const { return labels[size_t(y) * size_t(width) + size_t(x)]; }
    int32_t &at(int x, int y) { return labels[size_t(y) * size_t(width) + size_t(x)]; }
    /// The label of a pixel, or -1 outside the picture.
    int32_t labelOr(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? -1 : at(x, y);
    }
};

inline constexpr int32_t kOutside = -1;

/**
 * A piece of boundary between two labels, in the coordinates of pixel corners ((0, 0) is the top left
 * corner of the picture, (width, height) the bottom right one). Walking from the first point to the
 * last, `left` lies on the left (x to the right, y down) and `right` on the right. The ends are
 * junctions, where three or more pieces meet; a closed piece (an island) starts and ends at the same point.
 */
struct Chain
{
    int32_t left = kOutside;
    int32_t right = kOutside;
    std::vector<QPoint> points;
    bool closed = false;
};

/// One closed outline of a region: chains in order, each used forwards or backwards.
struct Ring
{
    struct Use
    {
        int chain = 0;
        bool reversed = false;
    };
    std::vector<Use> uses;
};

/// A region's outlines: its outer boundaries and its holes, to be filled with the even-odd rule.
struct Region
{
    int32_t label = 0;
    std::vector<Ring> rings;
};

struct Tracing
{
    std::vector<Chain> chains;
    /// One entry per label that occurs, in increasing order of labels.
    std::vector<Region> regions;

    /// The corners of a ring in order, without repeating the first at the end.
    std::vector<QPoint> ringPoints(const Ring &ring) const;
};

/**
 * Traces every region of the map. With a tolerance above 0 each chain is simplified (Douglas-Peucker,
 * ends kept), but a simplified segment is taken only while it runs through pixels of the chain's two
 * labels, so no boundary crosses into a third cell. Tolerance 0 keeps every corner of the pixel outline,
 * which then covers exactly the pixels of each label. The boundaries of labels below keepExactBelow are
 * always kept whole (thin lines a pixel wide would otherwise waver).
 */
Tracing traceLabels(const LabelMap &map, double tolerance, std::optional<int32_t> keepExactBelow = std::nullopt);

} // namespace tg::vector
