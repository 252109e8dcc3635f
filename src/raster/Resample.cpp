#include "raster/Resample.h"

#include "raster/LargeAllocator.h"
#include "raster/Parallel.h"

#include <algorithm>
#include <cmath>

namespace tg::raster {

namespace {

constexpr int kOne = 1 << 14; // weights are fixed point with 14 fractional bits

// The weights of every target position along one axis, flat: target t takes
// count[t] source samples starting at first[t], weighted by
// weights[offset[t] ...], which sum to kOne.
struct Taps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<int> weights;
};

Taps makeTaps(int from, int to)
{
    Taps taps;
    taps.first.resize(size_t(to));
    taps.count.resize(size_t(to));
    taps.offset.resize(size_t(to));
    const double scale = double(from) / to;
    for (int t = 0; t < to; ++t) {
        taps.offset[size_t(t)] = int(taps.weights.size());
        if (to >= from) {
            // Enlarging (or same size): linear interpolation, pixel centres aligned.
            double s = (t + 0.5) * scale - 0.5;
            s = std::clamp(s, 0.0, double(from - 1));
            const int s0 = int(s);
            const int s1 = std::min(s0 + 1, from - 1);
            const int w1 = int(std::lround((s - s0) * kOne));
            taps.first[size_t(t)] = s0;
            if (s1 == s0 || w1 == 0) {
                taps.weights.push_back(kOne);
            } else if (w1 == kOne) {
                taps.first[size_t(t)] = s1;
                taps.weights.push_back(kOne);
            } else {
                taps.weights.push_back(kOne - w1);
                taps.weights.push_back(w1);
            }
        } else {
            // Shrinking: the target pixel covers [t * scale, (t + 1) * scale) of the source.
            const double a = t * scale;
            const double b = (t + 1) * scale;
            const int s0 = int(std::floor(a));
            const int s1 = std::min(from - 1, int(std::ceil(b)) - 1);
            taps.first[size_t(t)] = s0;
            // Each weight is the step between rounded running totals of the covered share: the
            // weights sum to exactly kOne (flat colours stay flat), none goes negative and none is
            // off by more than one. Rounding each weight on its own and giving the remainder to the
            // last one lets the error pile up over a wide span until that weight turns negative.
            double covered = 0;
            int previous = 0;
            for (int s = s0; s <= s1; ++s) {
                covered += std::min(b, double(s + 1)) - std::max(a, double(s));
                const int total = s == s1 ? kOne : int(std::lround(std::min(covered / scale, 1.0) * kOne));
                taps.weights.push_back(total - previous);
                previous = total;
            }
        }
        taps.count[size_t(t)] = int(taps.weights.size()) - taps.offset[size_t(t)];
    }
    return taps;
}

// Gives every target the same number of taps (the largest), padding with zero weights, so the
// horizontal pass can run a loop of fixed length. Returns that number, or 0 when the source is too
// narrow to pad within.
int padTaps(Taps &taps, int from)
{
    int most = 0;
    for (int c : taps.count)
        most = std::max(most, c);
    if (most > from)
        return 0;
    std::vector<int> weights;
    weights.reserve(taps.first.size() * size_t(most));
    for (size_t t = 0; t < taps.first.size(); ++t) {
        const int c = taps.count[t];
        const int start = std::min(taps.first[t], from - most);
        const int before = taps.first[t] - start;
        weights.insert(weights.end(), size_t(before), 0);
        weights.insert(weights.end(), taps.weights.begin() + taps.offset[t],
                       taps.weights.begin() + taps.offset[t] + c);
        weights.insert(weights.end(), size_t(most - c - before), 0);
        taps.first[t] = start;
        taps.offset[t] = int(t) * most;
        taps.count[t] = most;
    }
    taps.weights = std::move(weights);
    return most;
}

// The horizontal pass for a fixed number of taps a target pixel.
template<int N>
void horizontalFixed(const uint8_t *__restrict s, uint16_t *__restrict m, int width, const int *__restrict first,
                     const int *__restrict weights)
{
    for (int x = 0; x < width; ++x, weights += N, m += 3) {
        const uint8_t *p = s + size_t(first[x]) * 3;
        uint32_t c0 = 0, c1 = 0, c2 = 0;
        for (int k = 0; k < N; ++k) {
            const uint32_t wk = uint32_t(weights[k]);
            c0 += wk * p[3 * k];
            c1 += wk * p[3 * k + 1];
            c2 += wk * p[3 * k + 2];
        }
        m[0] = uint16_t((c0 + 32) >> 6);
        m[1] = uint16_t((c1 + 32) >> 6);
        m[2] = uint16_t((c2 + 32) >> 6);
    }
}

bool isIdentity(const Taps &taps)
{
    for (size_t t = 0; t < taps.first.size(); ++t)
        if (taps.count[t] != 1 || taps.first[t] != int(t))
            return false;
    return true;
}

} // namespace

Picture resample(const Picture &source, int width, int height)
{
    Picture out;
    if (source.isEmpty() || width <= 0 || height <= 0)
        return out;
    if (width == source.width() && height == source.height())
        return source;
    Taps tx = makeTaps(source.width(), width);
    const Taps ty = makeTaps(source.height(), height);
    const bool sameWidth = isIdentity(tx);
    // Zero weights add nothing, so padding changes no result; beyond four taps the plain loop does.
    const int fixedTaps = sameWidth ? 0 : padTaps(tx, source.width());

    // Horizontal pass into 16-bit intermediates with 8 fractional bits, then vertical. With 14-bit
    // weights every sum fits 32 bits, so the loops stay simple enough to vectorise. The work goes
    // in bands of output rows, each with only the intermediate rows it needs, so the buffers stay
    // small (and in cache) whatever the picture size; rows shared by two bands are worked out
    // twice, identically.
    constexpr int kBand = 32;
    const size_t midRow = size_t(width) * 3;
    out.allocate(width, height);
    // Plain pointers, so the loops below keep them in registers instead of reloading them through the
    // captured vectors at every pixel.
    const int *const firstX = tx.first.data();
    const int *const countX = tx.count.data();
    const int *const offsetX = tx.offset.data();
    const int *const weightsX = tx.weights.data();
    auto horizontal = [=, &source](int y, uint16_t *__restrict m) {
        const uint8_t *__restrict s = source.row(y);
        if (sameWidth) {
            for (size_t k = 0; k < midRow; ++k)
                m[k] = uint16_t(s[k] << 8);
            return;
        }
        switch (fixedTaps) {
        case 1:
            return horizontalFixed<1>(s, m, width, firstX, weightsX);
        case 2:
            return horizontalFixed<2>(s, m, width, firstX, weightsX);
        case 3:
            return horizontalFixed<3>(s, m, width, firstX, weightsX);
        case 4:
            return horizontalFixed<4>(s, m, width, firstX, weightsX);
        default:
            break;
        }
        for (int x = 0; x < width; ++x) {
            const int *w = weightsX + offsetX[x];
            const int n = countX[x];
            const uint8_t *p = s + size_t(firstX[x]) * 3;
            uint32_t c0 = 0, c1 = 0, c2 = 0;
            for (int k = 0; k < n; ++k, p += 3) {
                const uint32_t wk = uint32_t(w[k]);
                c0 += wk * p[0];
                c1 += wk * p[1];
                c2 += wk * p[2];
            }
            m[0] = uint16_t((c0 + 32) >> 6);
            m[1] = uint16_t((c1 + 32) >> 6);
            m[2] = uint16_t((c2 + 32) >> 6);
            m += 3;
        }
    };
    const int bands = (height + kBand - 1) / kBand;
    parallelFor(
        0, bands,
        [&](int firstBand, int lastBand) {
            std::vector<uint16_t> mid;
            std::vector<uint32_t> acc(midRow);
            for (int band = firstBand; band < lastBand; ++band) {
                const int y0 = band * kBand;
                const int y1 = std::min(height, y0 + kBand);
                const int inFirst = ty.first[size_t(y0)];
                int inLast = inFirst;
                for (int y = y0; y < y1; ++y)
                    inLast = std::max(inLast, ty.first[size_t(y)] + ty.count[size_t(y)]);
                mid.resize(size_t(inLast - inFirst) * midRow);
                for (int r = inFirst; r < inLast; ++r)
                    horizontal(r, mid.data() + size_t(r - inFirst) * midRow);
                for (int y = y0; y < y1; ++y) {
                    const int *w = ty.weights.data() + ty.offset[size_t(y)];
                    const int n = ty.count[size_t(y)];
                    const uint16_t *rows = mid.data() + size_t(ty.first[size_t(y)] - inFirst) * midRow;
                    uint8_t *d = out.row(y);
                    if (n == 1) {
                        for (size_t k = 0; k < midRow; ++k)
                            d[k] = uint8_t((uint32_t(rows[k]) + 128) >> 8);
                        continue;
                    }
                    uint32_t *a = acc.data();
                    const uint32_t w0 = uint32_t(w[0]);
                    for (size_t k = 0; k < midRow; ++k)
                        a[k] = w0 * rows[k];
                    for (int j = 1; j < n; ++j) {
                        const uint16_t *m = rows + size_t(j) * midRow;
                        const uint32_t wj = uint32_t(w[j]);
                        for (size_t k = 0; k < midRow; ++k)
                            a[k] += wj * m[k];
                    }
                    // The weights sum to one, so no value passes 255 (65280 * 2^14 + 2^21 < 256 * 2^22).
                    for (size_t k = 0; k < midRow; ++k)
                        d[k] = uint8_t((a[k] + (1u << 21)) >> 22);
                }
            }
        },
        1);
    return out;
}

Picture resampleNearest(const Picture &source, int width, int height)
{
    Picture out;
    if (source.isEmpty() || width <= 0 || height <= 0)
        return out;
    out.allocate(width, height);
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
