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

/// Which pixels of a picture have the border colour, a bit each: bit x & 63 of word
/// y * words + x / 64 for pixel (x, y); the bits past the width of a row are clear.
struct BorderBits
{
    const uint64_t *bits = nullptr;
    size_t words = 0; // a row's
    int width = 0;
    int height = 0;

    bool isBorder(int x, int y) const { return (bits[size_t(y) * words + (size_t(x) >> 6)] >> (x & 63)) & 1; }
};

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
    /// The same runs from the border's bits alone, sixty-four pixels a step: for a picture whose border
    /// pixels are the set bits, the runs find(picture, x, y, border, spans) gives.
    void find(const BorderBits &border, int x, int y, std::vector<Span> &spans);

private:
    struct Scratch;
    std::unique_ptr<Scratch> m_scratch;
};

/// Paints the runs in one colour.
void paintSpans(Picture &picture, const std::vector<Span> &spans, Rgb colour);

} // namespace tg::raster
