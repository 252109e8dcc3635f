#include "raster/Layer.h"

#include "raster/Parallel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tg::raster {

namespace {

// a * b / 255 rounded to nearest, exact for a, b in 0..255.
inline uint32_t mul255(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Premultiplied pixels mixed two channels at a time: b weighs t / 256, a the rest (t in 0..256).
// Each 16-bit lane holds at most 255 * 256, so the lanes never spill into each other, and a channel
// never exceeds the alpha it was premultiplied with.
inline uint32_t lerp(uint32_t a, uint32_t b, uint32_t t)
{
    const uint32_t it = 256 - t;
    const uint32_t rb = (((a & 0x00FF00FFu) * it + (b & 0x00FF00FFu) * t) >> 8) & 0x00FF00FFu;
    const uint32_t ag = (((a >> 8) & 0x00FF00FFu) * it + ((b >> 8) & 0x00FF00FFu) * t) & 0xFF00FF00u;
    return rb | ag;
}

// Rows per chunk of a parallel pass over rows of this width: thread start-up costs about as much as a few
// ten thousand pixels, so small layers run on one thread.
int rowsPerChunk(int width)
{
    return std::max(4, (1 << 16) / std::max(1, width));
}

inline uint32_t scaleAll(uint32_t p, uint32_t m)
{
    return (mul255(p >> 24, m) << 24) | (mul255((p >> 16) & 0xFF, m) << 16) |
           (mul255((p >> 8) & 0xFF, m) << 8) | mul255(p & 0xFF, m);
}

// sum[x] += weight * in[x]: the step of both blur passes, kept apart so the compiler sees that the rows do
// not overlap and vectorises it.
template <class In>
void addWeighted(uint32_t *__restrict sum, const In *__restrict in, uint32_t weight, int count)
{
    for (int x = 0; x < count; ++x)
        sum[x] += weight * in[x];
}

// Weights of a Gaussian of half-width radius and sigma radius / 2 that sum to exactly 4096, so a flat
// alpha stays flat after blurring.
std::vector<uint32_t> gaussianWeights(int radius)
{
    if (radius <= 0)
        return {4096};
    const double sigma = radius / 2.0;
    std::vector<double> g(size_t(2 * radius + 1));
    double total = 0;
    for (int k = -radius; k <= radius; ++k)
        total += g[size_t(k + radius)] = std::exp(-double(k) * k / (2 * sigma * sigma));
    std::vector<uint32_t> w(g.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < g.size(); ++i)
        sum += w[i] = uint32_t(std::lround(g[i] / total * 4096));
    // The rounding error goes to the centre, which keeps the kernel symmetric.
    w[size_t(radius)] += 4096 - sum;
    return w;
}

} // namespace

Layer::Layer(const Picture &picture, int x, int y)
    : m_x(x), m_y(y), m_width(picture.width()), m_height(picture.height())
{
    m_pixels.resize(size_t(m_width) * size_t(m_height));
    for (int j = 0; j < m_height; ++j) {
        const uint8_t *p = picture.row(j);
        uint32_t *out = m_pixels.data() + size_t(j) * size_t(m_width);
        for (int i = 0; i < m_width; ++i, p += 3)
            out[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

QRect Layer::bounds() const
{
    return hasShadow() ? pictureBounds().united(m_shadowRect) : pictureBounds();
}

uint32_t Layer::pixelAt(int canvasX, int canvasY) const
{
    uint32_t p = 0;
    if (pictureBounds().contains(canvasX, canvasY))
        p = m_pixels[size_t(canvasY - m_y) * size_t(m_width) + size_t(canvasX - m_x)];
    if (hasShadow() && m_shadowRect.contains(canvasX, canvasY)) {
        const uint32_t sa = m_shadow[size_t(canvasY - m_shadowRect.y()) * size_t(m_shadowRect.width()) +
                                     size_t(canvasX - m_shadowRect.x())];
        const uint32_t a = p >> 24;
        p = ((a + mul255(sa, 255 - a)) << 24) | (p & 0x00FFFFFFu); // the shadow is black
    }
    return p;
}

void Layer::applyMask(const Picture &mask)
{
    if (mask.isEmpty() || m_pixels.empty())
        return;
    for (int j = 0; j < m_height; ++j) {
        const int mj = int(int64_t(j) * mask.height() / m_height);
        const uint8_t *mrow = mask.row(mj);
        uint32_t *row = m_pixels.data() + size_t(j) * size_t(m_width);
        for (int i = 0; i < m_width; ++i) {
            const uint8_t *m = mrow + size_t(int64_t(i) * mask.width() / m_width) * 3;
            // Grey level with weights that sum to 256, so white is exactly 255.
            const uint32_t grey =
                (uint32_t(m[2]) * 77 + uint32_t(m[1]) * 150 + uint32_t(m[0]) * 29 + 128) >> 8;
            if (grey != 255)
                row[i] = scaleAll(row[i], grey);
        }
    }
    if (hasShadow())
        makeShadow();
}

void Layer::turn(double degrees)
{
    const double turns = std::fmod(degrees, 360.0);
    if (turns == 0 || m_pixels.empty() || !std::isfinite(turns))
        return;
    const double theta = turns * std::numbers::pi / 180;
    double c = std::cos(theta), s = std::sin(theta);
    // Quarter turns map pixel centres onto pixel centres; keep them exact.
    if (std::abs(c) < 1e-12)
        c = 0;
    if (std::abs(s) < 1e-12)
        s = 0;
    const int w = m_width, h = m_height;
    // Bilinear sampling reaches half a source pixel beyond the edge, which widens the turned outline by
    // (|c| + |s|) / 2 on each side; a pixel counts when its centre lies inside.
    const double reach = std::abs(c) + std::abs(s) - 1;
    const int growX = int(std::ceil((w * std::abs(c) + h * std::abs(s) - w + reach) / 2 - 1e-9));
    const int growY = int(std::ceil((w * std::abs(s) + h * std::abs(c) - h + reach) / 2 - 1e-9));
    const int nw = std::max(1, w + 2 * growX), nh = std::max(1, h + 2 * growY);

    std::vector<uint32_t> out(size_t(nw) * size_t(nh));
    const uint32_t *src = m_pixels.data();
    constexpr double kOne = 4294967296.0; // 32 fractional bits
    const int64_t dU = std::llround(c * kOne), dV = std::llround(s * kOne);
    parallelFor(
        0, nh,
        [&](int first, int last) {
            for (int Y = first; Y < last; ++Y) {
                // Destination pixel centre relative to the centre, turned back into the source, where
                // pixel i has its centre at i + 0.5.
                const double px0 = 0.5 - nw / 2.0, py = Y + 0.5 - nh / 2.0;
                const int64_t u0 = std::llround((c * px0 - s * py + w / 2.0 - 0.5) * kOne);
                const int64_t v0 = std::llround((s * px0 + c * py + h / 2.0 - 0.5) * kOne);
                uint32_t *row = out.data() + size_t(Y) * size_t(nw);
                for (int X = 0; X < nw; ++X) {
                    const int64_t u = u0 + X * dU, v = v0 + X * dV;
                    const int i = int(u >> 32), j = int(v >> 32);
                    if (i < -1 || j < -1 || i >= w || j >= h) {
                        row[X] = 0;
                        continue;
                    }
                    const uint32_t fx = uint32_t(u >> 24) & 0xFF, fy = uint32_t(v >> 24) & 0xFF;
                    uint32_t tl, tr, bl, br;
                    if (i >= 0 && j >= 0 && i + 1 < w && j + 1 < h) {
                        const uint32_t *p = src + size_t(j) * size_t(w) + size_t(i);
                        tl = p[0];
                        tr = p[1];
                        bl = p[w];
                        br = p[w + 1];
                    } else {
                        // Beyond the edge the picture is transparent, which antialiases the outline.
                        const auto at = [&](int x, int y) {
                            return unsigned(x) < unsigned(w) && unsigned(y) < unsigned(h)
                                       ? src[size_t(y) * size_t(w) + size_t(x)]
                                       : 0u;
                        };
                        tl = at(i, j);
                        tr = at(i + 1, j);
                        bl = at(i, j + 1);
                        br = at(i + 1, j + 1);
                    }
                    row[X] = lerp(lerp(tl, tr, fx), lerp(bl, br, fx), fy);
                }
            }
        },
        rowsPerChunk(nw));

    m_pixels = std::move(out);
    m_x -= (nw - w) / 2;
    m_y -= (nh - h) / 2;
    m_width = nw;
    m_height = nh;
    if (hasShadow())
        makeShadow();
}

void Layer::addShadow(int radius, QPoint offset, double strength)
{
    m_shadowRadius = std::max(0, radius);
    m_shadowOffset = offset;
    m_shadowStrength = std::clamp(strength, 0.0, 1.0);
    makeShadow();
}

void Layer::makeShadow()
{
    const int r = m_shadowRadius, w = m_width, h = m_height;
    const int sw = w + 2 * r, sh = h + 2 * r;
    m_shadowRect = QRect(m_x + m_shadowOffset.x() - r, m_y + m_shadowOffset.y() - r, sw, sh);
    m_shadow.assign(size_t(sw) * size_t(sh), 0);
    if (m_pixels.empty())
        return;
    const std::vector<uint32_t> weights = gaussianWeights(r);
    const int taps = int(weights.size());

    // Across: each row of the outline's alpha, padded with 2r transparent pixels on either side, into
    // 16-bit intermediates (value x 256).
    std::vector<uint16_t> across(size_t(sw) * size_t(h));
    parallelFor(
        0, h,
        [&](int first, int last) {
            std::vector<uint32_t> padded(static_cast<size_t>(w + 4 * r), 0u);
            std::vector<uint32_t> sum(static_cast<size_t>(sw));
            for (int j = first; j < last; ++j) {
                const uint32_t *p = m_pixels.data() + size_t(j) * size_t(w);
                uint32_t *a = padded.data() + 2 * r;
                for (int i = 0; i < w; ++i)
                    a[i] = p[i] >> 24;
                std::fill(sum.begin(), sum.end(), 0u);
                for (int k = 0; k < taps; ++k)
                    addWeighted(sum.data(), padded.data() + k, weights[size_t(k)], sw);
                uint16_t *out = across.data() + size_t(j) * size_t(sw);
                for (int x = 0; x < sw; ++x)
                    out[x] = uint16_t(sum[size_t(x)] >> 4);
            }
        },
        rowsPerChunk(sw));

    // Down: shadow row y takes the alpha rows y - 2r .. y.
    const uint32_t strength = uint32_t(std::lround(m_shadowStrength * 255));
    parallelFor(
        0, sh,
        [&](int first, int last) {
            std::vector<uint32_t> sum(static_cast<size_t>(sw));
            for (int y = first; y < last; ++y) {
                std::fill(sum.begin(), sum.end(), 0u);
                for (int k = 0; k < taps; ++k) {
                    const int j = y + k - 2 * r;
                    if (j < 0 || j >= h)
                        continue;
                    addWeighted(sum.data(), across.data() + size_t(j) * size_t(sw), weights[size_t(k)], sw);
                }
                uint8_t *out = m_shadow.data() + size_t(y) * size_t(sw);
                for (int x = 0; x < sw; ++x) {
                    const uint32_t a = (sum[size_t(x)] + (1u << 19)) >> 20;
                    out[x] = uint8_t(strength == 255 ? a : mul255(a, strength));
                }
            }
        },
        rowsPerChunk(sw));
}

void Layer::mergeInto(Picture &canvas) const
{
    const QRect area = bounds().intersected(QRect(0, 0, canvas.width(), canvas.height()));
    if (area.isEmpty())
        return;
    const QRect piece = pictureBounds().intersected(area);
    const QRect shade = hasShadow() ? m_shadowRect.intersected(area) : QRect();
    canvas.detach(); // written from several threads below
    parallelFor(
        area.top(), area.bottom() + 1,
        [&](int first, int last) {
            for (int y = first; y < last; ++y) {
                uint8_t *row = canvas.row(y);
                const bool pieceRow = !piece.isEmpty() && y >= piece.top() && y <= piece.bottom();
                const uint32_t *pixels =
                    pieceRow ? m_pixels.data() + size_t(y - m_y) * size_t(m_width) : nullptr;
                if (!shade.isEmpty() && y >= shade.top() && y <= shade.bottom()) {
                    const uint8_t *a = m_shadow.data() +
                                       size_t(y - m_shadowRect.y()) * size_t(m_shadowRect.width()) +
                                       size_t(shade.left() - m_shadowRect.x());
                    uint8_t *p = row + size_t(shade.left()) * 3;
                    for (int x = shade.left(); x <= shade.right(); ++x, ++a, p += 3) {
                        if (*a == 0)
                            continue;
                        // Under an opaque pixel of the layer the shadow is never seen.
                        if (pixels && x >= piece.left() && x <= piece.right() &&
                            pixels[x - m_x] >= 0xFF000000u)
                            continue;
                        const uint32_t keep = 255u - *a;
                        p[0] = uint8_t(mul255(p[0], keep));
                        p[1] = uint8_t(mul255(p[1], keep));
                        p[2] = uint8_t(mul255(p[2], keep));
                    }
                }
                if (pixels) {
                    const uint32_t *s = pixels + (piece.left() - m_x);
                    uint8_t *p = row + size_t(piece.left()) * 3;
                    for (int x = piece.left(); x <= piece.right(); ++x, ++s, p += 3) {
                        const uint32_t c = *s, a = c >> 24;
                        if (a == 0)
                            continue;
                        if (a == 255) {
                            p[0] = uint8_t(c);
                            p[1] = uint8_t(c >> 8);
                            p[2] = uint8_t(c >> 16);
                            continue;
                        }
                        const uint32_t keep = 255 - a;
                        p[0] = uint8_t((c & 0xFF) + mul255(p[0], keep));
                        p[1] = uint8_t(((c >> 8) & 0xFF) + mul255(p[1], keep));
                        p[2] = uint8_t(((c >> 16) & 0xFF) + mul255(p[2], keep));
                    }
                }
            }
        },
        rowsPerChunk(area.width()));
}

QImage Layer::image() const
{
    QImage out(m_width, m_height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    for (int j = 0; j < m_height; ++j)
        std::copy_n(m_pixels.data() + size_t(j) * size_t(m_width), m_width, reinterpret_cast<uint32_t *>(out.scanLine(j)));
    return out;
}

QImage Layer::shadowImage() const
{
    if (!hasShadow())
        return {};
    QImage out(m_shadowRect.width(), m_shadowRect.height(), QImage::Format_Alpha8);
    if (out.isNull())
        return out;
    for (int j = 0; j < m_shadowRect.height(); ++j)
        std::copy_n(m_shadow.data() + size_t(j) * size_t(m_shadowRect.width()), m_shadowRect.width(), out.scanLine(j));
    return out;
}

} // namespace tg::raster
