#pragma once

#include "raster/Picture.h"

#include <memory>
#include <vector>

namespace tg::raster {

/**
 * Border fill: paints brush over the four-connected region around (x, y) of
 * pixels that are not the border colour. Pixels of the brush colour inside the
 * region are spread through like any other. A seed outside the picture or on
 * the border colour changes nothing.
 *
 * A scanline fill with its own stack, so any shape on any picture size works.
 * The pixels it has been to are marked in a bit buffer kept per thread and
 * cleared again along the filled runs, so a call costs time in proportion to
 * the region it fills.
 */
void borderFill(Picture &picture, int x, int y, Rgb border, Rgb brush);

/// A run of pixels [left, right] of one row.
struct Span
{
    int y;
    int left;
    int right;

    friend bool operator==(const Span &, const Span &) = default;
};

/// borderFill that also hands back the runs it painted, so the same region can be repainted
/// without searching it again (spans is cleared first).
void borderFill(Picture &picture, int x, int y, Rgb border, Rgb brush, std::vector<Span> &spans);

/**
 * The runs borderFill(picture, x, y, border, brush, spans) would paint, in the same order, for any
 * brush other than the border colour, without painting them. Each finder keeps its own visit marks,
 * so finders on different threads can search one picture at once (while nothing writes it).
 */
class RegionFinder
{
public:
    RegionFinder();
    ~RegionFinder();
    RegionFinder(const RegionFinder &) = delete;
    RegionFinder &operator=(const RegionFinder &) = delete;

    void find(const Picture &picture, int x, int y, Rgb border, std::vector<Span> &spans);

private:
    struct Scratch;
    std::unique_ptr<Scratch> m_scratch;
};

/// Paints the runs in one colour.
void paintSpans(Picture &picture, const std::vector<Span> &spans, Rgb colour);

} // namespace tg::raster
