#include "raster/Picture.h"

#include "raster/Parallel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tg::raster {

Picture::Picture(int width, int height, Rgb fill)
{
    reset(width, height, fill);
}

Picture::Storage &Picture::ownStorage(size_t bytes)
{
    if (!m_pixels || m_pixels.use_count() != 1) {
        // Shared (or none): new storage, so the other picture keeps what it has.
        m_pixels = std::make_shared<Storage>(bytes);
        return *m_pixels;
    }
    m_pixels->clear(); // nothing old to move
    m_pixels->resize(bytes);
    return *m_pixels;
}

void Picture::takeOwnCopy()
{
    m_pixels = std::make_shared<Storage>(*m_pixels);
}

void Picture::reset(int width, int height, Rgb fill)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    const size_t bytes = size_t(m_width) * size_t(m_height) * 3;
    if (fill.r == fill.g && fill.g == fill.b) {
        // A poster's pixels are set on all cores: the first write of each page is most of the time.
        Storage &storage = ownStorage(bytes);
        if (bytes == 0)
            return;
        const size_t rowBytes = size_t(m_width) * 3;
        parallelFor(
            0, m_height,
            [&](int first, int last) {
                std::memset(storage.data() + size_t(first) * rowBytes, fill.r, size_t(last - first) * rowBytes);
            },
            1024);
        return;
    }
    ownStorage(bytes);
    this->fill(fill);
}

void Picture::resize(int width, int height)
{
    reset(width, height, kBlack);
}

void Picture::allocate(int width, int height)
{
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    ownStorage(size_t(m_width) * size_t(m_height) * 3);
}

void Picture::fill(Rgb colour)
{
    if (!m_pixels)
        return;
    // Every byte is written: shared pixels need no copy first.
    Storage &bytes = ownStorage(m_pixels->size());
    if (colour.r == colour.g && colour.g == colour.b) {
        std::memset(bytes.data(), colour.r, bytes.size());
        return;
    }
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        bytes[i] = colour.b;
        bytes[i + 1] = colour.g;
        bytes[i + 2] = colour.r;
    }
}

void Picture::cropInPlace(int left, int top, int right, int bottom)
{
    if (m_pixels && m_pixels.use_count() != 1) {
        // Shared: copying out only the part kept is cheaper than a whole copy to crop.
        *this = copy(left, top, right, bottom);
        return;
    }
    const int newWidth = right - left;
    const int newHeight = bottom - top;
    const size_t newRow = size_t(newWidth) * 3;
    uint8_t *const base = data();
    const size_t oldRow = rowBytes();
    const auto source = [&](int y) { return size_t(top + y) * oldRow + size_t(left) * 3; };
    // Every row moves to a lower address than it had (the new rows are shorter and start no later), so
    // going from the top row down never overwrites a row not yet moved. A poster's rows move in bands
    // on all cores, each band from its top down: a band writes nothing the bands below it still read,
    // and of the band above only the last rows, whose old places reach past where this band starts
    // writing. Those few rows are copied aside first. A crop that keeps a narrow strip of a wide
    // picture would put many rows at risk; it moves row by row on one thread.
    const int bands = newHeight >= 512 ? std::min(workerCount(), newHeight / 256) : 1;
    struct Aside
    {
        int row;
        std::vector<uint8_t> pixels;
    };
    std::vector<Aside> aside;
    bool inBands = bands > 1 && newRow > 0;
    for (int band = 1; band < bands && inBands; ++band) {
        const int start = int(int64_t(newHeight) * band / bands);
        const int above = int(int64_t(newHeight) * (band - 1) / bands);
        for (int y = start - 1; y >= 0 && source(y) + newRow > size_t(start) * newRow; --y) {
            if (y <= above || aside.size() >= size_t(8 * bands)) {
                inBands = false;
                break;
            }
            aside.push_back({y, std::vector<uint8_t>(base + source(y), base + source(y) + newRow)});
        }
    }
    if (inBands) {
        parallelFor(
            0, bands,
            [&](int firstBand, int lastBand) {
                const int first = int(int64_t(newHeight) * firstBand / bands);
                const int last = int(int64_t(newHeight) * lastBand / bands);
                for (int y = first; y < last; ++y) {
                    const auto saved =
                        std::find_if(aside.begin(), aside.end(), [y](const Aside &a) { return a.row == y; });
                    std::memmove(base + size_t(y) * newRow,
                                 saved != aside.end() ? saved->pixels.data() : base + source(y), newRow);
                }
            },
            1);
    } else if (newRow > 0) { // (a crop with nothing across has no pixels to move)
        for (int y = 0; y < newHeight; ++y)
            std::memmove(base + size_t(y) * newRow, base + source(y), newRow);
    }
    m_width = newWidth;
    m_height = newHeight;
    if (m_pixels)
        m_pixels->resize(newRow * size_t(newHeight));
}

Picture Picture::copy(int left, int top, int right, int bottom) const
{
    Picture out;
    const int l = std::clamp(left, 0, m_width);
    const int t = std::clamp(top, 0, m_height);
    const int r = std::clamp(right, l, m_width);
    const int b = std::clamp(bottom, t, m_height);
    // Parts of the rectangle outside this picture stay black, as a copy onto a fresh bitmap would.
    if (l == left && t == top && r == right && b == bottom)
        out.allocate(right - left, bottom - top); // every pixel is copied below
    else
        out.resize(std::max(0, right - left), std::max(0, bottom - top));
    if (r > l) // a rectangle with nothing across has no pixels to copy (and no rows to copy into)
        for (int y = t; y < b; ++y)
            std::memcpy(out.row(y - top) + size_t(l - left) * 3, row(y) + size_t(l) * 3, size_t(r - l) * 3);
    return out;
}

QImage Picture::asImage()
{
    if (isEmpty())
        return QImage();
    detach();
    return QImage(data(), m_width, m_height, qsizetype(rowBytes()), QImage::Format_BGR888);
}

QImage Picture::toImage() const
{
    if (isEmpty())
        return QImage();
    QImage shared(data(), m_width, m_height, qsizetype(rowBytes()), QImage::Format_BGR888);
    return shared.convertToFormat(QImage::Format_RGB32);
}

Picture Picture::fromImage(const QImage &image)
{
    Picture out;
    if (image.isNull())
        return out;
    // Decoders mostly hand over 32-bit pixels: convert those straight into our rows
    // instead of going through a second full-size QImage.
    const QImage src = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    out.allocate(src.width(), src.height());
    for (int y = 0; y < out.height(); ++y) {
        const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        uint8_t *d = out.row(y);
        for (int x = 0; x < out.width(); ++x, d += 3) {
            d[0] = uint8_t(s[x]);
            d[1] = uint8_t(s[x] >> 8);
            d[2] = uint8_t(s[x] >> 16);
        }
    }
    return out;
}

bool operator==(const Picture &a, const Picture &b)
{
    if (a.m_width != b.m_width || a.m_height != b.m_height)
        return false;
    if (a.m_pixels == b.m_pixels)
        return true;
    const size_t bytes = size_t(a.m_width) * size_t(a.m_height) * 3;
    if (bytes == 0)
        return true;
    if (!a.m_pixels || !b.m_pixels || a.m_pixels->size() < bytes || b.m_pixels->size() < bytes)
        return false;
    return std::memcmp(a.m_pixels->data(), b.m_pixels->data(), bytes) == 0;
}

Picture32::Picture32(int width, int height, uint32_t fill)
    : m_width(std::max(0, width)), m_height(std::max(0, height)),
      m_data(size_t(m_width) * size_t(m_height), fill)
{
}

Picture32 Picture32::fromPicture(const Picture &picture)
{
    Picture32 out(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t *s = picture.row(y);
        uint32_t *d = out.row(y);
        for (int x = 0; x < picture.width(); ++x, s += 3)
            d[x] = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
    }
    return out;
}

Picture Picture32::toPicture() const
{
    Picture out;
    out.allocate(m_width, m_height);
    for (int y = 0; y < m_height; ++y) {
        const uint32_t *s = row(y);
        uint8_t *d = out.row(y);
        for (int x = 0; x < m_width; ++x, d += 3) {
            d[0] = uint8_t(s[x]);
            d[1] = uint8_t(s[x] >> 8);
            d[2] = uint8_t(s[x] >> 16);
        }
    }
    return out;
}

} // namespace tg::raster
