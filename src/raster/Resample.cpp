#include "raster/Resample.h"

#include "raster/LargeAllocator.h"
#include "raster/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TG_SHUFFLED_PASS 1
#endif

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

// One target pixel of the horizontal pass from n taps.
template <int N>
inline void horizontalPixel(const uint8_t *__restrict p, const int *__restrict weights, uint16_t *__restrict m)
{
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

// Adds n taps across (weights w, source pixels three bytes apart from p) to the channel sums c.
inline void addTaps(const uint8_t *p, const int *w, int n, uint32_t *c)
{
    for (int k = 0; k < n; ++k, p += 3) {
        const uint32_t wk = uint32_t(w[k]);
        c[0] += wk * p[0];
        c[1] += wk * p[1];
        c[2] += wk * p[2];
    }
}

// The horizontal pass for a fixed number of taps a target pixel. When a scale is close to one, a few
// target pixels touch three source pixels and the rest two, all padded to three: a last weight of
// zero adds nothing, so those pixels are summed over the taps before it.
template<int N>
void horizontalFixed(const uint8_t *__restrict s, uint16_t *__restrict m, int width, const int *__restrict first,
                     const int *__restrict weights)
{
    for (int x = 0; x < width; ++x, weights += N, m += 3) {
        const uint8_t *p = s + size_t(first[x]) * 3;
        if (N > 2 && weights[N - 1] == 0)
            horizontalPixel<N == 1 ? 1 : N - 1>(p, weights, m);
        else
            horizontalPixel<N>(p, weights, m);
    }
}

// The vertical pass for one output row: n intermediate rows, midRow apart, weighted and rounded to
// 8 bits. The loops are written for the vectoriser (no aliasing through the byte output); the AVX2
// clone is taken on processors that have it, with the same integer arithmetic and so the same bytes.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#define TG_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TG_VECTOR_CLONES
#endif

TG_VECTOR_CLONES
void verticalOne(const uint16_t *__restrict rows, uint8_t *__restrict d, size_t midRow)
{
    for (size_t k = 0; k < midRow; ++k)
        d[k] = uint8_t((uint32_t(rows[k]) + 128) >> 8);
}

TG_VECTOR_CLONES
void verticalTwo(const uint16_t *__restrict r0, const uint16_t *__restrict r1, uint32_t w0, uint32_t w1,
                 uint8_t *__restrict d, size_t midRow)
{
    for (size_t k = 0; k < midRow; ++k)
        d[k] = uint8_t((w0 * r0[k] + w1 * r1[k] + (1u << 21)) >> 22);
}

TG_VECTOR_CLONES
void verticalMany(const uint16_t *__restrict rows, const int *__restrict w, int n, uint32_t *__restrict a,
                  uint8_t *__restrict d, size_t midRow)
{
    const uint32_t w0 = uint32_t(w[0]);
    for (size_t k = 0; k < midRow; ++k)
        a[k] = w0 * rows[k];
    for (int j = 1; j < n; ++j) {
        const uint16_t *__restrict m = rows + size_t(j) * midRow;
        const uint32_t wj = uint32_t(w[j]);
        for (size_t k = 0; k < midRow; ++k)
            a[k] += wj * m[k];
    }
    // The weights sum to one, so no value passes 255 (65280 * 2^14 + 2^21 < 256 * 2^22).
    for (size_t k = 0; k < midRow; ++k)
        d[k] = uint8_t((a[k] + (1u << 21)) >> 22);
}

// The horizontal pass with two or three taps, eight output values (three a pixel) at a time: a value
// takes the bytes at a, a + 3 (and a + 6) of the source row, weighted, where a is its pixel's first
// tap and its channel. When the bytes of four values lie within sixteen of the source, one load and
// byte shuffles line them up as pairs for a multiply-add, with the same integer sums as the plain loop.
struct ShuffledBlock
{
    int base[2]; // the first of the sixteen source bytes of each four values
    alignas(16) uint8_t pairs[2][16]; // the first two taps of each value as 16-bit lanes (high byte zero)
    alignas(16) uint8_t thirds[2][16]; // the third tap and a zero lane
    alignas(16) int16_t pairWeights[2][8];
    alignas(16) int16_t thirdWeights[2][8];
};

struct ShuffledPass
{
    std::vector<ShuffledBlock> blocks; // one for each eight values, in order
    std::vector<uint8_t> taps; // of each block: 0 when its bytes do not lie within its sixteen, else 2 or 3
    std::vector<int> alone; // the values left to the plain loop: of the blocks that do not fit, and after the last
};

// Blocks for a pass of two or three taps a pixel (padded), or none when the processor or the taps do
// not allow.
ShuffledPass shuffledPass(const Taps &taps, int fixedTaps, int fromWidth)
{
    ShuffledPass pass;
#ifdef TG_SHUFFLED_PASS
    if ((fixedTaps != 2 && fixedTaps != 3) || !__builtin_cpu_supports("sse4.1"))
        return pass;
    const int values = int(taps.first.size()) * 3;
    const int rowBytes = fromWidth * 3;
    const int blockCount = values / 8;
    pass.blocks.resize(size_t(blockCount));
    pass.taps.resize(size_t(blockCount));
    int fitting = 0;
    for (int b = 0; b < blockCount; ++b) {
        ShuffledBlock &block = pass.blocks[size_t(b)];
        bool fits = true;
        bool third = false; // a value of the block has a third weight
        for (int half = 0; half < 2; ++half) {
            int low = INT32_MAX, high = 0;
            for (int k = 0; k < 4; ++k) {
                const int v = b * 8 + half * 4 + k, x = v / 3;
                const int a = taps.first[size_t(x)] * 3 + v % 3;
                low = std::min(low, a);
                high = std::max(high, a + 3 * (fixedTaps - 1));
            }
            fits = fits && high - low < 16 && low + 16 <= rowBytes;
            block.base[half] = low;
            for (int k = 0; k < 4 && fits; ++k) {
                const int v = b * 8 + half * 4 + k, x = v / 3;
                const int a = taps.first[size_t(x)] * 3 + v % 3 - low;
                const int *w = taps.weights.data() + taps.offset[size_t(x)];
                const uint8_t lanes[4][2] = {{uint8_t(a), 0x80}, {uint8_t(a + 3), 0x80},
                                             {uint8_t(fixedTaps == 3 ? a + 6 : 0x80), 0x80}, {0x80, 0x80}};
                std::memcpy(block.pairs[half] + 4 * k, lanes[0], 4);
                std::memcpy(block.thirds[half] + 4 * k, lanes[2], 4);
                block.pairWeights[half][2 * k] = int16_t(w[0]);
                block.pairWeights[half][2 * k + 1] = int16_t(w[1]);
                block.thirdWeights[half][2 * k] = int16_t(fixedTaps == 3 ? w[2] : 0);
                block.thirdWeights[half][2 * k + 1] = 0;
                third = third || block.thirdWeights[half][2 * k] != 0;
            }
        }
        pass.taps[size_t(b)] = uint8_t(fits ? (third ? 3 : 2) : 0);
        fitting += fits;
    }
    // Worth it only when nearly every block fits, as at a scale close to one.
    if (fitting < blockCount - blockCount / 8)
        return {};
    for (int v = 0; v < values; ++v)
        if (v / 8 >= blockCount || pass.taps[size_t(v / 8)] == 0)
            pass.alone.push_back(v);
#else
    (void)taps;
    (void)fixedTaps;
    (void)fromWidth;
#endif
    return pass;
}

#ifdef TG_SHUFFLED_PASS
// Four values of a block from the sixteen source bytes at its base.
template <bool ThreeTaps>
__attribute__((target("sse4.1"))) inline __m128i shuffledFour(const uint8_t *s, const ShuffledBlock &block, int half)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + block.base[half]));
    __m128i sum =
        _mm_madd_epi16(_mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(block.pairs[half]))),
                       _mm_load_si128(reinterpret_cast<const __m128i *>(block.pairWeights[half])));
    if constexpr (ThreeTaps)
        sum = _mm_add_epi32(
            sum,
            _mm_madd_epi16(_mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i *>(block.thirds[half]))),
                           _mm_load_si128(reinterpret_cast<const __m128i *>(block.thirdWeights[half]))));
    return _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(32)), 6);
}

__attribute__((target("sse4.1"))) void shuffledBlocks(const uint8_t *s, uint16_t *m, const ShuffledPass &pass)
{
    const size_t count = pass.blocks.size();
    for (size_t b = 0; b < count; ++b) {
        const ShuffledBlock &block = pass.blocks[b];
        __m128i *out = reinterpret_cast<__m128i *>(m + b * 8);
        if (pass.taps[b] == 2)
            _mm_storeu_si128(out, _mm_packus_epi32(shuffledFour<false>(s, block, 0), shuffledFour<false>(s, block, 1)));
        else if (pass.taps[b] == 3)
            _mm_storeu_si128(out, _mm_packus_epi32(shuffledFour<true>(s, block, 0), shuffledFour<true>(s, block, 1)));
    }
}
#endif

bool isIdentity(const Taps &taps)
{
    for (size_t t = 0; t < taps.first.size(); ++t)
        if (taps.count[t] != 1 || taps.first[t] != int(t))
            return false;
    return true;
}

} // namespace

// The weights of both axes and the two passes, for the whole result or any part of it.
struct Resampler::Plan
{
    const Picture &source;
    int rim; // the source is read as if framed by this many white pixels on every side
    int fromWidth;
    int fromHeight;
    int width;
    int height;
    Taps tx;
    Taps ty;
    bool sameWidth;
    int fixedTaps;
    size_t midRow;
    ShuffledPass shuffled;

    Plan(const Picture &from, int white, int w, int h)
        : source(from)
        , rim(white)
        , fromWidth(from.width() + 2 * white)
        , fromHeight(from.height() + 2 * white)
        , width(w)
        , height(h)
        , tx(makeTaps(fromWidth, w))
        , ty(makeTaps(fromHeight, h))
        , sameWidth(isIdentity(tx))
        // Zero weights add nothing, so padding changes no result; beyond four taps the plain loop does.
        , fixedTaps(sameWidth ? 0 : padTaps(tx, fromWidth))
        , midRow(size_t(w) * 3)
        , shuffled(shuffledPass(tx, fixedTaps, fromWidth))
    {
    }

    // Row y of the (framed) source: the picture's own row, or the framed row made in scratch.
    const uint8_t *sourceRow(int y, std::vector<uint8_t> &scratch) const
    {
        if (rim == 0)
            return source.row(y);
        const size_t rowBytes = size_t(fromWidth) * 3, rimBytes = size_t(rim) * 3;
        scratch.resize(rowBytes);
        if (y < rim || y >= rim + source.height()) {
            std::fill(scratch.begin(), scratch.end(), uint8_t(255));
        } else {
            std::fill_n(scratch.begin(), rimBytes, uint8_t(255));
            std::copy_n(source.row(y - rim), source.rowBytes(), scratch.begin() + ptrdiff_t(rimBytes));
            std::fill(scratch.begin() + ptrdiff_t(rimBytes + source.rowBytes()), scratch.end(), uint8_t(255));
        }
        return scratch.data();
    }

    // Source row y across: 16-bit intermediates with 8 fractional bits.
    void horizontal(int y, uint16_t *__restrict m, std::vector<uint8_t> &scratch) const
    {
        const uint8_t *__restrict s = sourceRow(y, scratch);
        if (sameWidth) {
            for (size_t k = 0; k < midRow; ++k)
                m[k] = uint16_t(s[k] << 8);
            return;
        }
        const int *const firstX = tx.first.data();
        const int *const weightsX = tx.weights.data();
#ifdef TG_SHUFFLED_PASS
        if (!shuffled.blocks.empty()) {
            shuffledBlocks(s, m, shuffled);
            for (const int value : shuffled.alone) {
                const size_t v = size_t(value);
                const size_t x = v / 3;
                const int *w = weightsX + size_t(fixedTaps) * x;
                const uint8_t *p = s + size_t(firstX[x]) * 3 + v % 3;
                uint32_t c = 0;
                for (int k = 0; k < fixedTaps; ++k)
                    c += uint32_t(w[k]) * p[3 * k];
                m[v] = uint16_t((c + 32) >> 6);
            }
            return;
        }
#endif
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
        const int *const countX = tx.count.data();
        const int *const offsetX = tx.offset.data();
        for (int x = 0; x < width; ++x) {
            uint32_t c[3] = {0, 0, 0};
            addTaps(s + size_t(firstX[x]) * 3, weightsX + offsetX[x], countX[x], c);
            m[0] = uint16_t((c[0] + 32) >> 6);
            m[1] = uint16_t((c[1] + 32) >> 6);
            m[2] = uint16_t((c[2] + 32) >> 6);
            m += 3;
        }
    }

    // Result rows [y0, y1) into out (midRow bytes a row), with only the intermediate rows they need.
    void band(int y0, int y1, uint8_t *out, std::vector<uint16_t> &mid, std::vector<uint32_t> &acc,
              std::vector<uint8_t> &scratch) const
    {
        const int inFirst = ty.first[size_t(y0)];
        int inLast = inFirst;
        for (int y = y0; y < y1; ++y)
            inLast = std::max(inLast, ty.first[size_t(y)] + ty.count[size_t(y)]);
        mid.resize(size_t(inLast - inFirst) * midRow);
        acc.resize(midRow);
        for (int r = inFirst; r < inLast; ++r)
            horizontal(r, mid.data() + size_t(r - inFirst) * midRow, scratch);
        for (int y = y0; y < y1; ++y) {
            const int *w = ty.weights.data() + ty.offset[size_t(y)];
            const int n = ty.count[size_t(y)];
            const uint16_t *rows = mid.data() + size_t(ty.first[size_t(y)] - inFirst) * midRow;
            uint8_t *d = out + size_t(y - y0) * midRow;
            if (n == 1)
                verticalOne(rows, d, midRow);
            else if (n == 2)
                verticalTwo(rows, rows + midRow, uint32_t(w[0]), uint32_t(w[1]), d, midRow);
            else
                verticalMany(rows, w, n, acc.data(), d, midRow);
        }
    }

    // One result pixel by the same sums: a single weight of one in either pass gives the same bytes
    // as the shortcuts the passes take for it ((s << 8) across, (m + 128) >> 8 down).
    void pixel(int x, int y, uint8_t *bgr) const
    {
        const int *wy = ty.weights.data() + ty.offset[size_t(y)];
        const int ny = ty.count[size_t(y)];
        const int fy = ty.first[size_t(y)];
        const int *wx = tx.weights.data() + tx.offset[size_t(x)];
        int nx = tx.count[size_t(x)];
        while (nx > 1 && wx[nx - 1] == 0)
            --nx; // padding: adds nothing
        const int fx = tx.first[size_t(x)];
        uint32_t sum[3] = {0, 0, 0};
        static constexpr uint8_t kWhitePixel[3] = {255, 255, 255};
        for (int j = 0; j < ny; ++j) {
            uint32_t c[3] = {0, 0, 0};
            const int sy = fy + j - rim;
            if (rim == 0) {
                addTaps(source.row(sy) + size_t(fx) * 3, wx, nx, c);
            } else {
                const bool whiteRow = sy < 0 || sy >= source.height();
                for (int k = 0; k < nx; ++k) {
                    const int sx = fx + k - rim;
                    const uint8_t *p =
                        whiteRow || sx < 0 || sx >= source.width() ? kWhitePixel : source.row(sy) + size_t(sx) * 3;
                    const uint32_t wk = uint32_t(wx[k]);
                    c[0] += wk * p[0];
                    c[1] += wk * p[1];
                    c[2] += wk * p[2];
                }
            }
            const uint32_t wj = uint32_t(wy[j]);
            for (int ch = 0; ch < 3; ++ch)
                sum[ch] += wj * ((c[ch] + 32) >> 6);
        }
        for (int ch = 0; ch < 3; ++ch)
            bgr[ch] = uint8_t((sum[ch] + (1u << 21)) >> 22);
    }
};

namespace {

// The sums of pixel() for a run of pixels of one row of an unframed source, with the row's taps
// worked out once: NY rows and NX taps across when they are known, else (0) as many as there are.
template <int NY, int NX>
int addPixelsOfRow(const uint8_t *const *rows, const int *wy, int ny, const int *first, const int *count,
                   const int *offset, const int *weights, int x0, int x1, int step, uint32_t *total)
{
    const int rowCount = NY > 0 ? NY : ny;
    uint32_t t0 = 0, t1 = 0, t2 = 0;
    int added = 0;
    for (int x = x0; x <= x1; x += step, ++added) {
        const int *wx = weights + offset[x];
        int nx = NX;
        if constexpr (NX == 0) {
            nx = count[x];
            while (nx > 1 && wx[nx - 1] == 0)
                --nx; // padding: adds nothing
        }
        const size_t fx = size_t(first[x]) * 3;
        uint32_t s0 = 0, s1 = 0, s2 = 0;
        for (int j = 0; j < rowCount; ++j) {
            uint32_t c[3] = {0, 0, 0};
            addTaps(rows[j] + fx, wx, nx, c);
            const uint32_t wj = uint32_t(wy[j]);
            s0 += wj * ((c[0] + 32) >> 6);
            s1 += wj * ((c[1] + 32) >> 6);
            s2 += wj * ((c[2] + 32) >> 6);
        }
        t0 += (s0 + (1u << 21)) >> 22;
        t1 += (s1 + (1u << 21)) >> 22;
        t2 += (s2 + (1u << 21)) >> 22;
    }
    total[0] += t0;
    total[1] += t1;
    total[2] += t2;
    return added;
}

} // namespace

int Resampler::addPixels(int y, int first, int last, int step, uint32_t *sum) const
{
    if (first > last)
        return 0;
    const Plan &plan = *m_plan;
    const int ny = plan.ty.count[size_t(y)];
    const int *wy = plan.ty.weights.data() + plan.ty.offset[size_t(y)];
    const int fy = plan.ty.first[size_t(y)];
    constexpr int kMostRows = 8;
    if (plan.rim != 0 || ny > kMostRows) {
        // A framed source, or a strong shrink: pixel by pixel.
        int added = 0;
        for (int x = first; x <= last; x += step, ++added) {
            uint8_t bgr[3];
            plan.pixel(x, y, bgr);
            sum[0] += bgr[0];
            sum[1] += bgr[1];
            sum[2] += bgr[2];
        }
        return added;
    }
    const uint8_t *rows[kMostRows];
    for (int j = 0; j < ny; ++j)
        rows[j] = plan.source.row(fy + j);
    const int *tf = plan.tx.first.data(), *tc = plan.tx.count.data(), *to = plan.tx.offset.data();
    const int *tw = plan.tx.weights.data();
    // A scale close to one pads every target to the taps of the widest (three), most with a zero last.
    const bool twoAcross = plan.fixedTaps == 2 ||
                           (plan.fixedTaps == 3 && [&] {
                               for (int x = first; x <= last; x += step)
                                   if (tw[to[x] + 2] != 0)
                                       return false;
                               return true;
                           }());
    if (ny == 2 && twoAcross)
        return addPixelsOfRow<2, 2>(rows, wy, ny, tf, tc, to, tw, first, last, step, sum);
    if (ny == 1 && twoAcross)
        return addPixelsOfRow<1, 2>(rows, wy, ny, tf, tc, to, tw, first, last, step, sum);
    return addPixelsOfRow<0, 0>(rows, wy, ny, tf, tc, to, tw, first, last, step, sum);
}

Resampler::Resampler(const Picture &source, int width, int height, int rim)
{
    if (!source.isEmpty() && width > 0 && height > 0 && rim >= 0)
        m_plan = std::make_unique<Plan>(source, rim, width, height);
}

Resampler::~Resampler() = default;

int Resampler::width() const
{
    return m_plan ? m_plan->width : 0;
}

int Resampler::height() const
{
    return m_plan ? m_plan->height : 0;
}

void Resampler::pixel(int x, int y, uint8_t *bgr) const
{
    m_plan->pixel(x, y, bgr);
}

void Resampler::rows(int first, int last, uint8_t *out) const
{
    std::vector<uint16_t> mid;
    std::vector<uint32_t> acc;
    std::vector<uint8_t> scratch;
    // In bands, so the intermediate rows stay few (and in cache) however many rows are asked for.
    for (int y = first; y < last; y += kBandRows)
        m_plan->band(y, std::min(last, y + kBandRows), out + size_t(y - first) * m_plan->midRow, mid, acc,
                      scratch);
}

Picture resample(const Picture &source, int width, int height)
{
    return resampleFramed(source, 0, width, height);
}

Picture resampleFramed(const Picture &source, int rim, int width, int height)
{
    Picture out;
    if (source.isEmpty() || width <= 0 || height <= 0 || rim < 0)
        return out;
    if (rim == 0 && width == source.width() && height == source.height())
        return source;
    // Horizontal pass into 16-bit intermediates with 8 fractional bits, then vertical. With 14-bit
    // weights every sum fits 32 bits, so the loops stay simple enough to vectorise. The work goes
    // in bands of output rows, each with only the intermediate rows it needs, so the buffers stay
    // small (and in cache) whatever the picture size; rows shared by two bands are worked out
    // twice, identically.
    const Resampler resampler(source, width, height, rim);
    out.allocate(width, height);
    uint8_t *const pixels = out.row(0);
    const int bands = (height + Resampler::kBandRows - 1) / Resampler::kBandRows;
    parallelFor(
        0, bands,
        [&](int firstBand, int lastBand) {
            resampler.rows(firstBand * Resampler::kBandRows, std::min(height, lastBand * Resampler::kBandRows),
                           pixels + size_t(firstBand) * Resampler::kBandRows * out.rowBytes());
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
