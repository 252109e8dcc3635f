#include "pipeline/Effects.h"

#include "core/CoreSession.h"
#include "pipeline/ColourMatching.h"
#include "pipeline/PictureOps.h"
#include "raster/Resample.h"
#include "session/GlassPatch.h"
#include "session/PatternColour.h"
#include "session/Session.h"

#include "raster/RasterTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace tg::test {
namespace {

using Session = core::CoreSession;
using raster::Picture;
using raster::Rgb;

Picture gradient(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + y) * 3)});
    return p;
}

TEST(PatternColourTest, CounterCodedSchemeFollowsTheCounter)
{
    Session s;
    struct Case
    {
        int counter;
        Rgb colour;
    };
    const Case cases[] = {
        {1, {1, 1, 1}},   {254, {254, 1, 1}},   {255, {0, 1, 1}},     {256, {1, 1, 1}},
        {511, {1, 2, 1}}, {65025, {0, 255, 1}}, {65026, {1, 255, 1}}, {70000, {130, 18, 1}},
    };
    for (const Case &c : cases) {
        s.ColourCounter = c.counter - 1;
        EXPECT_EQ(session::PatternColour(s, 4.0f), c.colour) << c.counter;
        EXPECT_EQ(s.ColourCounter, c.counter);
    }
}

TEST(PatternColourTest, RandomSchemesStayInTheirRanges)
{
    Session s;
    for (int n = 0; n < 2000; ++n) {
        const Rgb any = session::PatternColour(s, 1.0f);
        EXPECT_TRUE(any.r <= 254 && any.g <= 254 && any.b <= 254);
        const Rgb dark = session::PatternColour(s, 2.4f); // rounds to 2
        EXPECT_TRUE(dark.r <= 127 && dark.g <= 127 && dark.b <= 127);
        const Rgb light = session::PatternColour(s, 2.6f); // rounds to 3
        EXPECT_TRUE(light.r >= 128 && light.g >= 128 && light.b >= 128);
    }
    EXPECT_EQ(s.ColourCounter, 6000);
}

TEST(GlassOverlayTest, WeightMixesTheDiscWithTheTextureAndLeavesTheRest)
{
    Session s;
    const Rgb cell{100, 150, 200};
    const Picture glass(4, 4, Rgb{0, 50, 100});
    Picture tile(8, 8, raster::kWhite);
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x)
            tile.setPixel(x, y, cell);

    s.controls.setValueSilently(QStringLiteral("GlassBar"), 100);
    Picture unchanged = tile;
    session::Filter(s, unchanged, cell, glass, 4);
    EXPECT_EQ(unchanged, tile);

    s.controls.setValueSilently(QStringLiteral("GlassBar"), 50);
    Picture mixed = tile;
    session::Filter(s, mixed, cell, glass, 4);
    EXPECT_EQ(mixed.pixel(3, 3), (Rgb{50, 100, 150}));
    EXPECT_EQ(mixed.pixel(0, 0), raster::kWhite);

    // The weight is single precision, the mix is not: 200 x 0.33 + 0.67 x 150 is just above 166.5.
    s.controls.setValueSilently(QStringLiteral("GlassBar"), 33);
    Picture grey(4, 4, Rgb{200, 200, 200});
    session::Filter(s, grey, Rgb{200, 200, 200}, Picture(4, 4, Rgb{150, 150, 150}), 2);
    EXPECT_EQ(grey.pixel(1, 1), (Rgb{167, 167, 167}));

    s.controls.setValueSilently(QStringLiteral("GlassBar"), 0);
    Picture texture = tile;
    session::Filter(s, texture, cell, glass, 4);
    EXPECT_EQ(texture.pixel(3, 3), (Rgb{0, 50, 100}));
}

TEST(TubeShadeTest, DepthZeroChangesNothingAndTheMiddleLineGetsOneMinusDepth)
{
    Session s;
    s.grid.GeometryType = 4; // horizontal tube: the shade runs down the rows
    s.controls.setRange(QStringLiteral("TrackBarP1"), -100, 100);
    s.controls.setRange(QStringLiteral("TrackBarP2"), 100, 200);
    s.controls.setValueSilently(QStringLiteral("TrackBarP1"), 0);
    s.controls.setValueSilently(QStringLiteral("TrackBarP2"), 100);
    s.controls.setValueSilently(QStringLiteral("TrackBarP3"), 0);
    const Picture flat(10, 40, Rgb{200, 100, 50});
    Picture p = flat;
    pipeline::TubeShading(s, p);
    EXPECT_EQ(p, flat);

    s.controls.setValueSilently(QStringLiteral("TrackBarP3"), 30);
    pipeline::TubeShading(s, p);
    EXPECT_EQ(p.pixel(3, 20), (Rgb{140, 70, 35})); // factor 0.7 on s = L / 2
    EXPECT_GT(p.pixel(3, 0).r, p.pixel(3, 20).r);  // lighter towards the edges

    // The vertical tube shades along the columns instead.
    s.grid.GeometryType = 5;
    Picture v(40, 10, Rgb{200, 100, 50});
    pipeline::TubeShading(s, v);
    EXPECT_EQ(v.pixel(20, 3), (Rgb{140, 70, 35}));
}

TEST(FadeTest, MovesTowardsWhite)
{
    Picture p(2, 1, Rgb{0, 100, 255});
    pipeline::Fade(p, 255);
    EXPECT_EQ(p.pixel(0, 0), raster::kWhite);
    Picture q(1, 1, Rgb{0, 100, 255});
    pipeline::Fade(q, 128);
    EXPECT_EQ(q.pixel(0, 0), (Rgb{128, 177, 255}));
}

TEST(GaussianBlurTest, KeepsSizeAndFlatColourAndSpreadsAPoint)
{
    Picture flat(20, 15, Rgb{30, 60, 90});
    pipeline::GaussianBlur(flat, 4);
    EXPECT_EQ(flat, Picture(20, 15, Rgb{30, 60, 90}));

    Picture dot(21, 21, raster::kBlack);
    dot.setPixel(10, 10, raster::kWhite);
    pipeline::GaussianBlur(dot, 4);
    EXPECT_LT(dot.pixel(10, 10).r, 255);
    EXPECT_GT(dot.pixel(10, 10).r, dot.pixel(12, 10).r);
    EXPECT_EQ(dot.pixel(12, 10), dot.pixel(10, 12)); // symmetric
}

TEST(BlendBackgroundTest, FillsOnlyWhitePixelsInsideTheRim)
{
    Session s;
    s.SourceBitmap = Picture(40, 40, Rgb{0, 0, 0});
    s.controls.setValueSilently(QStringLiteral("BlendBar"), 100);
    s.controls.setValueSilently(QStringLiteral("Edges"), 0);
    Picture p(40, 40, raster::kWhite);
    p.setPixel(5, 5, Rgb{1, 2, 3});
    pipeline::BlendBackground(s, p);
    EXPECT_EQ(p.pixel(20, 20), raster::kBlack); // no rim, no fading
    EXPECT_EQ(p.pixel(0, 0), raster::kBlack);
    EXPECT_EQ(p.pixel(5, 5), (Rgb{1, 2, 3}));

    // BlendBar 0 fades the background to white: white stays white.
    s.controls.setValueSilently(QStringLiteral("BlendBar"), 0);
    Picture q(40, 40, raster::kWhite);
    pipeline::BlendBackground(s, q);
    EXPECT_EQ(q, Picture(40, 40, raster::kWhite));

    // With the edges clipped, the rim keeps its white.
    s.controls.setValueSilently(QStringLiteral("BlendBar"), 100);
    s.controls.setValueSilently(QStringLiteral("Edges"), 1);
    s.controls.setValueSilently(QStringLiteral("ClipBar"), 100); // 4 pixels on a 40-pixel side
    Picture r(40, 40, raster::kWhite);
    pipeline::BlendBackground(s, r);
    EXPECT_EQ(r.pixel(3, 20), raster::kWhite);
    EXPECT_EQ(r.pixel(20, 36), raster::kWhite);
    EXPECT_NE(r.pixel(20, 20), raster::kWhite);
}

TEST(AntiAliasTest, AveragesNeighboursInPlaceAndKeepsTheOuterFrame)
{
    Picture p(3, 3, raster::kBlack);
    p.setPixel(1, 0, Rgb{40, 80, 120});
    p.setPixel(0, 1, Rgb{40, 80, 120});
    pipeline::AntiAlias(p, 0, 0, 3, 3);
    EXPECT_EQ(p.pixel(1, 1), (Rgb{20, 40, 60}));
    EXPECT_EQ(p.pixel(1, 0), (Rgb{40, 80, 120}));

    const Picture narrow = gradient(2, 9);
    Picture n = narrow;
    pipeline::AntiAlias(n, 0, 0, 2, 9);
    EXPECT_EQ(n, narrow);
}

TEST(MaskTest, BlackTurnsWhiteWhiteKeepsAndOnlyTheMaskAreaChanges)
{
    Session s;
    s.MaskBitmap = Picture(3, 1, raster::kBlack);
    s.MaskBitmap.setPixel(1, 0, raster::kWhite);
    s.MaskBitmap.setPixel(2, 0, Rgb{128, 128, 128});
    Picture p(4, 2, Rgb{0, 100, 200});
    pipeline::ApplyMaskTo(s, p);
    EXPECT_EQ(p.pixel(0, 0), raster::kWhite);
    EXPECT_EQ(p.pixel(1, 0), (Rgb{0, 100, 200}));
    EXPECT_EQ(p.pixel(2, 0), (Rgb{127, 177, 227}));
    EXPECT_EQ(p.pixel(3, 0), (Rgb{0, 100, 200}));
    EXPECT_EQ(p.pixel(0, 1), (Rgb{0, 100, 200}));
}

TEST(DiagonalBlurTest, FlatStaysFlatAndEdgesUseTheirOwnRow)
{
    Picture flat(9, 7, Rgb{33, 66, 99});
    pipeline::diagonalBlur(flat, 2);
    EXPECT_EQ(flat, Picture(9, 7, Rgb{33, 66, 99}));

    // One pass of distance 0 would be the identity; distance 1 on a 1 x 1 picture too.
    Picture one(1, 1, Rgb{5, 6, 7});
    pipeline::diagonalBlur(one, 1);
    EXPECT_EQ(one.pixel(0, 0), (Rgb{5, 6, 7}));
}

// A row written into a buffer of its own: each byte is the mean (rounded down) of the pixels d to
// the left and right in the rows above and below, and at the ends the pixel's own column instead.
TEST(DiagonalBlurTest, RowOfItsOwnIsTheMeanOfFourNeighbours)
{
    for (const int width : {1, 2, 5, 17, 64, 301}) {
        for (const int d : {1, 2, 3, 8}) {
            SCOPED_TRACE("width " + std::to_string(width) + " d=" + std::to_string(d));
            const Picture rows = raster::support::noisePicture(width, 2, uint32_t(width * 7 + d));
            const uint8_t *up = rows.row(0), *down = rows.row(1);
            std::vector<uint8_t> out(size_t(width) * 3, 0);
            pipeline::diagonalBlurRow(out.data(), up, down, width, d);
            for (int x = 0; x < width; ++x) {
                const int a = x - d >= 0 ? x - d : x, b = x + d < width ? x + d : x;
                for (int ch = 0; ch < 3; ++ch) {
                    const int mean = (up[a * 3 + ch] + up[b * 3 + ch] + down[a * 3 + ch] + down[b * 3 + ch]) / 4;
                    ASSERT_EQ(out[size_t(x) * 3 + size_t(ch)], mean) << "x " << x << " channel " << ch;
                }
            }
        }
    }
}

// The colour matching takes the blurred source for its grid lines row by row instead of blurring a
// whole resampled copy in place; each row must be the one the in-place blur leaves, including the
// rows whose neighbour above or below is the row itself and pictures narrower or lower than d.
TEST(DiagonalBlurTest, StreamedRowsAreTheInPlaceBlurByteForByte)
{
    const struct
    {
        int sourceW, sourceH, w, h, d;
    } cases[] = {
        {90, 70, 88, 69, 2}, // the colour matching's case: nearly the same size
        {40, 300, 41, 150, 2}, // several bands of the resampler
        {30, 20, 30, 20, 1}, {30, 20, 31, 22, 3},
        {5, 1, 5, 1, 2},     // one row: every pass reads the row itself
        {3, 4, 1, 3, 2},     // narrower and lower than the distance
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " d=" + std::to_string(c.d));
        const Picture source = raster::support::noisePicture(c.sourceW, c.sourceH, uint32_t(c.w * 131 + c.h));
        Picture whole = raster::resample(source, c.w, c.h);
        pipeline::diagonalBlur(whole, c.d);
        const raster::Resampler resampler(source, c.w, c.h);
        pipeline::StreamedBlur streamed(resampler, c.d);
        for (int y = 0; y < c.h; ++y) {
            const uint8_t *row = streamed.row(y);
            ASSERT_TRUE(std::equal(row, row + whole.rowBytes(), whole.row(y))) << "row " << y;
        }
    }
}

TEST(PictureOpsTest, TrimWhiteAndThreshold)
{
    Picture p(20, 20, raster::kWhite);
    p.setPixel(5, 7, Rgb{10, 10, 10});
    pipeline::TrimWhite(p);
    EXPECT_EQ(p.width(), 1);
    EXPECT_EQ(p.height(), 1);

    Picture blank(6, 4, raster::kWhite);
    pipeline::TrimWhite(blank);
    EXPECT_EQ(blank.width(), 6);

    Picture t(3, 1);
    t.setPixel(0, 0, Rgb{255, 255, 200});
    t.setPixel(1, 0, Rgb{0, 0, 201});
    t.setPixel(2, 0, Rgb{255, 255, 255});
    pipeline::Threshold(t);
    EXPECT_EQ(t.pixel(0, 0), raster::kBlack);
    EXPECT_EQ(t.pixel(1, 0), raster::kWhite);
    EXPECT_EQ(t.pixel(2, 0), raster::kWhite);
}

TEST(EffectHandlersTest, GlassFxAndTubeShadeClicks)
{
    Session s;
    s.controls.setValueSilently(QStringLiteral("Automatic"), 1);
    s.controls.setValueSilently(QStringLiteral("GlassFX"), 1);
    pipeline::SetGlassFX(s); // no picture: pattern colours follow the glass box
    EXPECT_TRUE(s.controls.checked(QStringLiteral("PatternColors")));

    s.grid.GeometryType = 4;
    s.controls.setValueSilently(QStringLiteral("ApplyShade"), 1);
    pipeline::ActivateShade(s);
    EXPECT_TRUE(s.controls.at(QStringLiteral("TrackBarP3")).visible);
    s.controls.setValueSilently(QStringLiteral("ApplyShade"), 0);
    pipeline::ActivateShade(s);
    EXPECT_FALSE(s.controls.at(QStringLiteral("ValueP3")).visible);
}

} // namespace
} // namespace tg::test
