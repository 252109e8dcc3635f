#include "raster/Resample.h"

#include <algorithm>
#include <cmath>

namespace tg::raster {

namespace {

// Weights of one target position along an axis: a run of source indices
// with their weights, in 16.16 fixed point summing to 65536.
struct Taps
{
    int first = 0;
    std::vector<int> weights;
};

std::vector<Taps> makeTaps(int from, int to)
{
    std::vector<Taps> taps(static_cast<size_t>(to));
    if (to >= from) {
        // Enlarging (or same size): linear interpolation, pixel centres aligned.
        const double scale = double(from) / to;
        for (int t = 0; t < to; ++t) {
            double s = (t + 0.5) * scale - 0.5;
            s = std::clamp(s, 0.0, double(from - 1));
            const int s0 = int(s);
            const int s1 = std::min(s0 + 1, from - 1);
            const int w1 = int(std::lround((s - s0) * 65536));
            taps[size_t(t)].first = s0;
            if (s1 == s0 || w1 == 0)
                taps[size_t(t)].weights = {65536};
            else
                taps[size_t(t)].weights = {65536 - w1, w1};
        }
        return taps;
    }
    // Shrinking: each target pixel covers [t * scale, (t + 1) * scale) of the source.
    const double scale = double(from) / to;
    for (int t = 0; t < to; ++t) {
        const double a = t * scale;
        const double b = (t + 1) * scale;
        const int s0 = int(std::floor(a));
        const int s1 = std::min(from - 1, int(std::ceil(b)) - 1);
        Taps &tp = taps[size_t(t)];
        tp.first = s0;
        // Each weight is the step between rounded running totals of the covered share: the
        // weights sum to exactly 65536 (flat colours stay flat), none goes negative and none is
        // off by more than one. Rounding each weight on its own and giving the remainder to the
        // last one lets the error pile up over a wide span until that weight turns negative.
        double covered = 0;
        int previous = 0;
        for (int s = s0; s <= s1; ++s) {
            covered += std::min(b, double(s + 1)) - std::max(a, double(s));
            const int total = s == s1 ? 65536 : int(std::lround(std::min(covered / scale, 1.0) * 65536));
            tp.weights.push_back(total - previous);
            previous = total;
        }
    }
    return taps;
}

} // namespace

Picture resample(const Picture &source, int width, int height)
{
    Picture out;
    if (source.isEmpty() || width <= 0 || height <= 0)
        return out;
    if (width == source.width() && height == source.height())
        return source;
    const std::vector<Taps> tx = makeTaps(source.width(), width);
    const std::vector<Taps> ty = makeTaps(source.height(), height);

    // Horizontal pass into 32-bit intermediates, then vertical.
    const int sh = source.height();
    std::vector<uint32_t> mid(size_t(width) * size_t(sh) * 3);
    for (int y = 0; y < sh; ++y) {
        const uint8_t *s = source.row(y);
        uint32_t *m = mid.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const Taps &t = tx[size_t(x)];
            uint32_t c0 = 0, c1 = 0, c2 = 0;
            const uint8_t *p = s + size_t(t.first) * 3;
            for (int w : t.weights) {
                c0 += uint32_t(w) * p[0];
                c1 += uint32_t(w) * p[1];
                c2 += uint32_t(w) * p[2];
                p += 3;
            }
            // Keep 8 fractional bits for the second pass.
            m[size_t(x) * 3] = (c0 + 128) >> 8;
            m[size_t(x) * 3 + 1] = (c1 + 128) >> 8;
            m[size_t(x) * 3 + 2] = (c2 + 128) >> 8;
        }
    }
    out.resize(width, height);
    const size_t midRow = size_t(width) * 3;
    for (int y = 0; y < height; ++y) {
        const Taps &t = ty[size_t(y)];
        uint8_t *d = out.row(y);
        for (size_t k = 0; k < midRow; ++k) {
            uint64_t c = 0;
            const uint32_t *m = mid.data() + size_t(t.first) * midRow + k;
            for (int w : t.weights) {
                c += uint64_t(w) * *m;
                m += midRow;
            }
            d[k] = uint8_t(std::min<uint64_t>(255, (c + (uint64_t(1) << 23)) >> 24));
        }
    }
    return out;
}

Picture resampleNearest(const Picture &source, int width, int height)
{
    Picture out;
    if (source.isEmpty() || width <= 0 || height <= 0)
        return out;
    out.resize(width, height);
    std::vector<int> xs(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        xs[size_t(x)] = int(int64_t(x) * source.width() / width);
    for (int y = 0; y < height; ++y) {
        const uint8_t *s = source.row(int(int64_t(y) * source.height() / height));
        uint8_t *d = out.row(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t *p = s + size_t(xs[size_t(x)]) * 3;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
            d += 3;
        }
    }
    return out;
}

} // namespace tg::raster
