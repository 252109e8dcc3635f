#include "raster/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace tg::raster {
namespace {

struct Size
{
    int w;
    int h;
};

std::string describe(Size from, Size to)
{
    return std::to_string(from.w) + "x" + std::to_string(from.h) + " -> " + std::to_string(to.w) + "x" +
           std::to_string(to.h);
}

/// Deterministic noise, so that no two neighbours are alike.
Picture noise(int w, int h, uint32_t seed = 12345)
{
    Picture p(w, h);
    uint32_t s = seed;
    const auto next = [&s] {
        s = s * 1664525u + 1013904223u;
        return uint8_t(s >> 24);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{next(), next(), next()});
    return p;
}

/**
 * The weight of every source index for one target index along an axis,
 * written from the definition: when shrinking, the share of the target
 * pixel's span [t * from / to, (t + 1) * from / to) that the source pixel
 * covers; when enlarging, linear interpolation between the two source
 * pixels whose centres are nearest to the target pixel's centre.
 */
std::vector<double> axisWeights(int from, int to, int t)
{
    std::vector<double> w(size_t(from), 0.0);
    if (to < from) {
        const double a = double(t) * from / to, b = double(t + 1) * from / to;
        for (int s = 0; s < from; ++s)
            w[size_t(s)] = std::max(0.0, std::min(b, s + 1.0) - std::max(a, double(s))) / (b - a);
    } else {
        const double c = std::clamp((t + 0.5) * from / to - 0.5, 0.0, from - 1.0);
        const int s0 = int(c);
        const int s1 = std::min(s0 + 1, from - 1);
        w[size_t(s0)] += 1.0 - (c - s0);
        w[size_t(s1)] += c - s0;
    }
    return w;
}

/// Brute-force reference: every target pixel as a weighted sum over the whole source, in doubles.
std::vector<double> reference(const Picture &src, int w, int h)
{
    std::vector<double> out(size_t(w) * size_t(h) * 3, 0.0);
    for (int ty = 0; ty < h; ++ty) {
        const std::vector<double> wy = axisWeights(src.height(), h, ty);
        for (int tx = 0; tx < w; ++tx) {
            const std::vector<double> wx = axisWeights(src.width(), w, tx);
            double r = 0, g = 0, b = 0;
            for (int sy = 0; sy < src.height(); ++sy) {
                if (wy[size_t(sy)] == 0)
                    continue;
                for (int sx = 0; sx < src.width(); ++sx) {
                    const double k = wx[size_t(sx)] * wy[size_t(sy)];
                    const Rgb c = src.pixel(sx, sy);
                    r += k * c.r;
                    g += k * c.g;
                    b += k * c.b;
                }
            }
            double *o = out.data() + (size_t(ty) * size_t(w) + size_t(tx)) * 3;
            o[0] = r;
            o[1] = g;
            o[2] = b;
        }
    }
    return out;
}

void expectNearReference(const Picture &src, const Picture &got, const std::vector<double> &want,
                         double tolerance)
{
    int reported = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const Rgb c = got.pixel(x, y);
            const double *o = want.data() + (size_t(y) * size_t(got.width()) + size_t(x)) * 3;
            const int channels[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k)
                if (std::abs(channels[k] - o[k]) > tolerance && reported++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << ": got "
                                  << channels[k] << ", reference " << o[k] << " (source " << src.width()
                                  << "x" << src.height() << ")";
        }
}

TEST(Resample, FlatColourStaysExactlyFlat)
{
    const Size cases[][2] = {
        {{7, 5}, {3, 2}},    {{3, 2}, {7, 5}},  {{1, 1}, {5, 5}},    {{5, 5}, {1, 1}},
        {{1, 5}, {5, 1}},    {{7, 3}, {3, 7}},  {{64, 32}, {17, 9}}, {{9, 17}, {64, 32}},
        {{10, 10}, {10, 3}}, {{30, 1}, {7, 1}}, {{1000, 2}, {3, 2}}, {{2, 3}, {2, 3}},
    };
    const Rgb colours[] = {kBlack, kWhite, Rgb{200, 17, 93}, Rgb{1, 254, 128}};
    for (const auto &c : cases) {
        for (const Rgb colour : colours) {
            SCOPED_TRACE(describe(c[0], c[1]) + " colour " + std::to_string(colour.toHex()));
            const Picture out = resample(Picture(c[0].w, c[0].h, colour), c[1].w, c[1].h);
            ASSERT_EQ(out.width(), c[1].w);
            ASSERT_EQ(out.height(), c[1].h);
            EXPECT_EQ(out, Picture(c[1].w, c[1].h, colour));
        }
    }
}

TEST(Resample, ShrinkByIntegerFactorGivesBlockMeans)
{
    const struct
    {
        Size from;
        int fx, fy;
    } cases[] = {{{16, 12}, 2, 2}, {{15, 9}, 3, 3}, {{16, 6}, 4, 2}, {{8, 21}, 1, 7}, {{40, 4}, 8, 4}};
    for (const auto &c : cases) {
        const Size to{c.from.w / c.fx, c.from.h / c.fy};
        SCOPED_TRACE(describe(c.from, to));
        const Picture src = noise(c.from.w, c.from.h);
        const Picture out = resample(src, to.w, to.h);
        ASSERT_EQ(out.width(), to.w);
        ASSERT_EQ(out.height(), to.h);
        for (int ty = 0; ty < to.h; ++ty)
            for (int tx = 0; tx < to.w; ++tx) {
                int sum[3] = {0, 0, 0};
                for (int y = ty * c.fy; y < (ty + 1) * c.fy; ++y)
                    for (int x = tx * c.fx; x < (tx + 1) * c.fx; ++x) {
                        const Rgb p = src.pixel(x, y);
                        sum[0] += p.r;
                        sum[1] += p.g;
                        sum[2] += p.b;
                    }
                const Rgb got = out.pixel(tx, ty);
                const int channels[3] = {got.r, got.g, got.b};
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(channels[k], double(sum[k]) / (c.fx * c.fy), 1.0)
                        << "target (" << tx << ", " << ty << ") channel " << k;
            }
    }
}

TEST(Resample, MatchesBruteForceReferenceForAnyRatio)
{
    const Size cases[][2] = {
        {{7, 5}, {3, 2}},    // shrinking by odd ratios
        {{3, 2}, {7, 5}},    // enlarging by odd ratios
        {{3, 3}, {9, 9}},    // every third target centre lands on a source centre
        {{64, 32}, {17, 9}}, // shrinking, spans straddle pixels
        {{7, 30}, {19, 4}},  // one axis grows, the other shrinks
        {{5, 1}, {1, 1}},    // one target pixel covers all
        {{1, 5}, {5, 1}},    {{2, 2}, {31, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c[0], c[1]));
        const Picture src = noise(c[0].w, c[0].h, uint32_t(c[0].w * 31 + c[1].h));
        const Picture out = resample(src, c[1].w, c[1].h);
        ASSERT_EQ(out.width(), c[1].w);
        ASSERT_EQ(out.height(), c[1].h);
        expectNearReference(src, out, reference(src, c[1].w, c[1].h), 1.0);
    }
}

// Fixed-point weights rounded one by one drifted away from the true share
// when a target pixel covered hundreds of source pixels; the last weight,
// which absorbed the rounding error, went negative and a nearly black span
// came out white.
TEST(Resample, LargeShrinkFactorKeepsWeightsFromGoingNegative)
{
    const Size cases[][2] = {
        {{1000, 1}, {1, 1}}, {{4000, 2}, {4, 2}}, {{1, 3000}, {1, 3}}, {{700, 3}, {2, 1}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c[0], c[1]));
        // Black, with the last pixel of every target span white.
        Picture src(c[0].w, c[0].h, kBlack);
        const int spanX = c[0].w / c[1].w, spanY = c[0].h / c[1].h;
        for (int y = 0; y < c[0].h; ++y)
            for (int x = 0; x < c[0].w; ++x)
                if ((c[0].w > c[1].w && x % spanX == spanX - 1) ||
                    (c[0].h > c[1].h && y % spanY == spanY - 1))
                    src.setPixel(x, y, kWhite);
        const Picture out = resample(src, c[1].w, c[1].h);
        expectNearReference(src, out, reference(src, c[1].w, c[1].h), 1.0);
    }

    // Random content over a wide span: still the mean.
    const Picture src = noise(3001, 2, 77);
    expectNearReference(src, resample(src, 3, 1), reference(src, 3, 1), 1.0);
}

TEST(Resample, EnlargingKeepsCornersAndStaysWithinNeighbours)
{
    const Size cases[][2] = {{{2, 2}, {9, 7}}, {{3, 7}, {7, 7}}, {{5, 4}, {50, 41}}, {{1, 3}, {4, 11}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c[0], c[1]));
        const Picture src = noise(c[0].w, c[0].h, 4242);
        const Picture out = resample(src, c[1].w, c[1].h);
        ASSERT_EQ(out.width(), c[1].w);
        ASSERT_EQ(out.height(), c[1].h);
        const int sw = c[0].w - 1, sh = c[0].h - 1, tw = c[1].w - 1, th = c[1].h - 1;
        EXPECT_EQ(out.pixel(0, 0), src.pixel(0, 0));
        EXPECT_EQ(out.pixel(tw, 0), src.pixel(sw, 0));
        EXPECT_EQ(out.pixel(0, th), src.pixel(0, sh));
        EXPECT_EQ(out.pixel(tw, th), src.pixel(sw, sh));

        // Interpolation never leaves the range of the source.
        Rgb lo{255, 255, 255}, hi{0, 0, 0};
        for (int y = 0; y <= sh; ++y)
            for (int x = 0; x <= sw; ++x) {
                const Rgb p = src.pixel(x, y);
                lo = Rgb{std::min(lo.r, p.r), std::min(lo.g, p.g), std::min(lo.b, p.b)};
                hi = Rgb{std::max(hi.r, p.r), std::max(hi.g, p.g), std::max(hi.b, p.b)};
            }
        for (int y = 0; y <= th; ++y)
            for (int x = 0; x <= tw; ++x) {
                const Rgb p = out.pixel(x, y);
                EXPECT_TRUE(p.r >= lo.r && p.r <= hi.r && p.g >= lo.g && p.g <= hi.g && p.b >= lo.b &&
                            p.b <= hi.b)
                    << "pixel (" << x << ", " << y << ")";
            }
    }
}

TEST(Resample, SameSizeGivesTheSourceBack)
{
    const Picture src = noise(11, 6);
    EXPECT_EQ(resample(src, 11, 6), src);
    EXPECT_EQ(resampleNearest(src, 11, 6), src);
}

TEST(Resample, EmptySourceOrSizeGivesEmptyPicture)
{
    const Picture src = noise(4, 3);
    const struct
    {
        const Picture *source;
        int w, h;
    } cases[] = {{&src, 0, 3}, {&src, 4, 0}, {&src, -2, 5}, {&src, 5, -1}, {&src, 0, 0}};
    const Picture empty;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_TRUE(resample(*c.source, c.w, c.h).isEmpty());
        EXPECT_TRUE(resampleNearest(*c.source, c.w, c.h).isEmpty());
    }
    EXPECT_TRUE(resample(empty, 5, 5).isEmpty());
    EXPECT_TRUE(resampleNearest(empty, 5, 5).isEmpty());
    EXPECT_TRUE(resample(Picture(0, 7), 5, 5).isEmpty());
    EXPECT_TRUE(resampleNearest(Picture(7, 0), 5, 5).isEmpty());
}

// The resampler gives the colour matching the result a pixel or a band at a time instead of whole;
// every byte must be the one resample() gives, on every path of the two passes (same width, one to
// four taps across, more than four, enlarging, one row, bands that do not divide the height).
TEST(Resampler, PixelsAndRowsAreResampleByteForByte)
{
    const Size cases[][2] = {
        {{7022, 3}, {7020, 3}},  // the posters' case: nearly the same size, two taps both ways
        {{7022, 5}, {7023, 4}},  // and the source at the result's size, a pixel wider
        {{740, 3}, {702, 3}},    // a picture and its rim brought back to its width: some three taps
        {{35, 2}, {52, 2}},      // enlarging, the last values of a row on their own
        {{40, 70}, {40, 33}},    // same width: the horizontal pass only shifts
        {{64, 80}, {17, 39}},    // up to four taps across
        {{300, 40}, {7, 41}},    // many taps across, enlarging down
        {{5, 9}, {23, 100}},     // enlarging both ways, several bands
        {{13, 1}, {6, 1}},       // one row
        {{9, 9}, {9, 9}},        // the same size
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c[0], c[1]));
        const Picture src = noise(c[0].w, c[0].h, uint32_t(c[0].w + 7 * c[1].h));
        const Picture whole = resample(src, c[1].w, c[1].h);
        const Resampler r(src, c[1].w, c[1].h);
        ASSERT_EQ(r.width(), c[1].w);
        ASSERT_EQ(r.height(), c[1].h);
        int wrong = 0;
        for (int y = 0; y < c[1].h; ++y)
            for (int x = 0; x < c[1].w; ++x) {
                uint8_t bgr[3];
                r.pixel(x, y, bgr);
                wrong += !std::equal(bgr, bgr + 3, whole.row(y) + size_t(x) * 3);
            }
        EXPECT_EQ(wrong, 0);
        // Runs of pixels summed, as the colour matching samples them: every second, every third, all.
        for (int y = 0; y < c[1].h; ++y)
            for (const auto &[first, step] : {std::pair{0, 2}, std::pair{1, 3}, std::pair{c[1].w / 2, 1}}) {
                uint32_t want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
                int count = 0;
                for (int x = first; x < c[1].w; x += step, ++count) {
                    uint8_t bgr[3];
                    r.pixel(x, y, bgr);
                    for (int k = 0; k < 3; ++k)
                        want[k] += bgr[k];
                }
                ASSERT_EQ(r.addPixels(y, first, c[1].w - 1, step, got), count) << "row " << y;
                ASSERT_TRUE(std::equal(want, want + 3, got)) << "row " << y << " from " << first;
            }
        // Rows from anywhere, in pieces that do not start on a band of the whole.
        for (const auto &[first, last] : {std::pair{0, c[1].h}, std::pair{c[1].h / 3, c[1].h}}) {
            std::vector<uint8_t> rows(size_t(last - first) * whole.rowBytes());
            r.rows(first, last, rows.data());
            for (int y = first; y < last; ++y)
                ASSERT_TRUE(std::equal(whole.row(y), whole.row(y) + whole.rowBytes(),
                                       rows.data() + size_t(y - first) * whole.rowBytes()))
                    << "row " << y;
        }
    }
    const Resampler empty(Picture(), 4, 4);
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.height(), 0);
}

// The source with its white rim is scaled without making the framed picture first.
TEST(Resampler, AFramedSourceIsTheExplicitlyFramedPictureResampled)
{
    const Size cases[][2] = {{{120, 80}, {120, 77}}, {{31, 9}, {31, 12}}, {{7, 7}, {40, 3}}};
    for (const int rim : {1, 6}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(describe(c[0], c[1]) + " rim " + std::to_string(rim));
            const Picture src = noise(c[0].w, c[0].h, uint32_t(rim * 1000 + c[0].w));
            Picture framed(c[0].w + 2 * rim, c[0].h + 2 * rim, kWhite);
            for (int y = 0; y < c[0].h; ++y)
                std::copy_n(src.row(y), src.rowBytes(), framed.row(y + rim) + size_t(rim) * 3);
            const Picture expected = resample(framed, c[1].w, c[1].h);
            EXPECT_EQ(resampleFramed(src, rim, c[1].w, c[1].h), expected);
            const Resampler r(src, c[1].w, c[1].h, rim);
            int wrong = 0;
            for (int y = 0; y < c[1].h; ++y)
                for (int x = 0; x < c[1].w; ++x) {
                    uint8_t bgr[3];
                    r.pixel(x, y, bgr);
                    wrong += !std::equal(bgr, bgr + 3, expected.row(y) + size_t(x) * 3);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(ResampleNearest, EnlargingByIntegerFactorRepeatsEachPixel)
{
    const Picture src = noise(3, 2);
    const Picture out = resampleNearest(src, 12, 6);
    ASSERT_EQ(out.width(), 12);
    ASSERT_EQ(out.height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(out.pixel(x, y), src.pixel(x / 4, y / 3)) << "pixel (" << x << ", " << y << ")";
}

TEST(ResampleNearest, EveryPixelComesFromTheSourceInOrder)
{
    // Each source pixel gets its own colour, so every target pixel names where it came from.
    const Size cases[][2] = {{{7, 5}, {3, 2}}, {{3, 2}, {7, 5}}, {{5, 1}, {1, 4}}, {{13, 11}, {29, 4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c[0], c[1]));
        Picture src(c[0].w, c[0].h);
        for (int y = 0; y < c[0].h; ++y)
            for (int x = 0; x < c[0].w; ++x)
                src.setPixel(x, y, Rgb{uint8_t(x), uint8_t(y), 7});
        const Picture out = resampleNearest(src, c[1].w, c[1].h);
        ASSERT_EQ(out.width(), c[1].w);
        ASSERT_EQ(out.height(), c[1].h);
        EXPECT_EQ(out.pixel(0, 0), src.pixel(0, 0));
        for (int y = 0; y < c[1].h; ++y)
            for (int x = 0; x < c[1].w; ++x) {
                const Rgb p = out.pixel(x, y);
                ASSERT_EQ(p.b, 7);
                // The source pixel's span overlaps the target pixel's span, mapped into the source.
                EXPECT_TRUE(p.r * c[1].w < (x + 1) * c[0].w && (p.r + 1) * c[1].w > x * c[0].w)
                    << "pixel (" << x << ", " << y << ") from column " << int(p.r);
                EXPECT_TRUE(p.g * c[1].h < (y + 1) * c[0].h && (p.g + 1) * c[1].h > y * c[0].h)
                    << "pixel (" << x << ", " << y << ") from row " << int(p.g);
                if (x > 0) {
                    EXPECT_GE(p.r, out.pixel(x - 1, y).r);
                }
                if (y > 0) {
                    EXPECT_GE(p.g, out.pixel(x, y - 1).g);
                }
            }
    }
}

} // namespace
} // namespace tg::raster
