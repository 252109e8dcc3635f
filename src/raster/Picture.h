#pragma once

#include "raster/LargeAllocator.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <vector>

namespace tg::raster {

/// A colour as red, green and blue.
struct Rgb
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    friend bool operator==(Rgb, Rgb) = default;

    /// $RRGGBB as written in the documentation of colours.
    static constexpr Rgb fromHex(uint32_t rrggbb)
    {
        return Rgb{uint8_t(rrggbb >> 16), uint8_t(rrggbb >> 8), uint8_t(rrggbb)};
    }
    constexpr uint32_t toHex() const { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b; }
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};

/**
 * A 24-bit picture. Pixels are stored blue, green, red, rows top to bottom
 * without padding, so a row is exactly 3 * width bytes.
 *
 * Copies share their pixels until one of them is written: a copy of a
 * poster-sized picture that is only read (the source kept beside the picture
 * as loaded, say) costs no memory. Anything that asks for writable pixels
 * (row(), setPixel(), asImage(), ...) first takes its own copy when the pixels
 * are shared, so a pointer from row() must not be kept across a copy of the
 * picture that is then written. Code that writes one picture from several
 * threads calls detach() first.
 */
class Picture
{
public:
    Picture() = default;
    Picture(int width, int height, Rgb fill = kWhite);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }

    /// Changes the size; the content becomes undefined (all black).
    void resize(int width, int height);
    /// The size without clearing: every pixel is undefined until written (for code that writes them all).
    void allocate(int width, int height);
    /// Changes the size and fills the whole picture with one colour (one pass over the memory).
    void reset(int width, int height, Rgb fill);
    void fill(Rgb colour);

    uint8_t *row(int y)
    {
        detach();
        return data() + size_t(y) * rowBytes();
    }
    const uint8_t *row(int y) const { return data() + size_t(y) * rowBytes(); }
    size_t rowBytes() const { return size_t(m_width) * 3; }

    /// Takes the picture's own copy of pixels it shares with another picture.
    void detach()
    {
        if (m_pixels && m_pixels.use_count() != 1)
            takeOwnCopy();
    }
    /// Whether the pixels are shared with another picture (for tests and memory accounting).
    bool sharesPixelsWith(const Picture &other) const { return m_pixels && m_pixels == other.m_pixels; }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    Rgb pixel(int x, int y) const
    {
        const uint8_t *p = row(y) + size_t(x) * 3;
        return Rgb{p[2], p[1], p[0]};
    }
    void setPixel(int x, int y, Rgb c)
    {
        uint8_t *p = row(y) + size_t(x) * 3;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }

    /// Keeps only [left, right) x [top, bottom), which must lie inside the picture, without
    /// allocating: rows move down to their new places in the same memory.
    void cropInPlace(int left, int top, int right, int bottom);
    /// A copy of the rectangle [left, right) x [top, bottom), clipped to the picture.
    Picture copy(int left, int top, int right, int bottom) const;

    /// A QImage that shares this picture's memory (valid while the picture lives and keeps its size).
    QImage asImage();
    /// A deep copy as a QImage in a format Qt paints and writes everywhere.
    QImage toImage() const;
    static Picture fromImage(const QImage &image);

    friend bool operator==(const Picture &a, const Picture &b);

private:
    using Storage = std::vector<uint8_t, LargeAllocator<uint8_t>>;

    uint8_t *data() { return m_pixels ? m_pixels->data() : nullptr; }
    const uint8_t *data() const { return m_pixels ? m_pixels->data() : nullptr; }
    /// Storage of this many bytes that no other picture shares; its content is undefined.
    Storage &ownStorage(size_t bytes);
    void takeOwnCopy();

    int m_width = 0;
    int m_height = 0;
    std::shared_ptr<Storage> m_pixels;
};

/// A 32-bit picture, one $AARRGGBB word per pixel.
class Picture32
{
public:
    Picture32() = default;
    Picture32(int width, int height, uint32_t fill = 0xFFFFFFFFu);

    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t *row(int y) { return m_data.data() + size_t(y) * size_t(m_width); }
    const uint32_t *row(int y) const { return m_data.data() + size_t(y) * size_t(m_width); }
    uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, uint32_t argb) { row(y)[x] = argb; }

    static Picture32 fromPicture(const Picture &picture);
    Picture toPicture() const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t, LargeAllocator<uint32_t>> m_data;
};

} // namespace tg::raster
