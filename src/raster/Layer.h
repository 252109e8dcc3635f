#pragma once

#include "raster/Picture.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

namespace tg::raster {

/**
 * A picture with its own transparency, placed at a position of a canvas and
 * merged into it: a piece of a collage that is shaped by a mask, turned about
 * its centre and given a soft shadow before it is laid.
 *
 * Pixels are premultiplied $AARRGGBB words, so turning (bilinear) and merging
 * never darken the edges: a white piece on white paper stays white.
 * Everything works on the layer's own box (plus the shadow's), never on a
 * canvas-sized buffer.
 */
class Layer
{
public:
    Layer() = default;
    /// The picture, opaque, with its top-left corner at (x, y) of the canvas.
    Layer(const Picture &picture, int x, int y);

    /// The box the layer's own pixels take on the canvas.
    QRect pictureBounds() const { return QRect(m_x, m_y, m_width, m_height); }
    /// Everything the layer covers on the canvas: its pixels and its shadow.
    QRect bounds() const;
    bool hasShadow() const { return !m_shadow.empty(); }

    /// What the layer shows at a canvas position, premultiplied ($00000000 outside): its pixel over its
    /// shadow.
    uint32_t pixelAt(int canvasX, int canvasY) const;

    /**
     * Multiplies the transparency by the mask's grey level: black hides, white keeps. A mask of
     * another size is stretched over the layer (nearest pixel). An empty mask changes nothing.
     */
    void applyMask(const Picture &mask);

    /**
     * Turns the layer about its centre by the angle in degrees, positive anticlockwise as seen on the
     * screen. The box grows (or shrinks, for a quarter turn of a long piece) to hold the turned
     * picture exactly, with its centre kept; the edges come out antialiased. A shadow is made again
     * for the turned outline.
     */
    void turn(double degrees);

    /**
     * Puts a black shadow under the layer: its outline moved by offset, blurred over radius pixels
     * (a Gaussian of half-width radius) and laid at the strength 0..1. A second call replaces the
     * first shadow.
     */
    void addShadow(int radius, QPoint offset, double strength = 1.0);

    /// Lays the layer over the canvas (source over; shadow first, then the pixels), clipped to the canvas.
    void mergeInto(Picture &canvas) const;

    /// The layer's own pixels as they are now (premultiplied ARGB), for the box pictureBounds().
    QImage image() const;
    /// The shadow's strength per pixel (Alpha8) over shadowBounds(); a null image without a shadow.
    QImage shadowImage() const;
    QRect shadowBounds() const { return hasShadow() ? m_shadowRect : QRect(); }

private:
    void makeShadow();

    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;

    // The shadow: an alpha plane at its own place on the canvas, and what made it.
    QRect m_shadowRect;
    std::vector<uint8_t> m_shadow;
    int m_shadowRadius = 0;
    QPoint m_shadowOffset;
    double m_shadowStrength = 0;
};

} // namespace tg::raster
