#include "raster/Layer.h"

#include "RasterTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tg::raster {
namespace {

using support::kBlue;
using support::kRed;
using support::where;

uint32_t alphaOf(uint32_t premultiplied)
{
    return premultiplied >> 24;
}

Rgb colourOf(uint32_t premultiplied)
{
    return Rgb{uint8_t(premultiplied >> 16), uint8_t(premultiplied >> 8), uint8_t(premultiplied)};
}

// A picture whose every pixel has its own colour.
Picture numbered(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, Rgb{uint8_t(40 * x + 10), uint8_t(60 * y + 20), 99});
    return p;
}

TEST(LayerTest, QuarterTurnsMovePixelsExactlyAndKeepTheCentre)
{
    // 4 x 2 at (10, 20): centre (12, 21). Anticlockwise on the screen, the right end goes up.
    const Picture picture = numbered(4, 2);
    struct Case
    {
        double degrees;
        QRect bounds;
        int (*toX)(int x, int y);
        int (*toY)(int x, int y);
    };
    const Case cases[] = {
        {90, QRect(11, 19, 2, 4), [](int, int y) { return 11 + y; }, [](int x, int) { return 19 + 3 - x; }},
        {-90, QRect(11, 19, 2, 4), [](int, int y) { return 11 + 1 - y; }, [](int x, int) { return 19 + x; }},
        {180, QRect(10, 20, 4, 2), [](int x, int) { return 10 + 3 - x; },
         [](int, int y) { return 20 + 1 - y; }},
        {450, QRect(11, 19, 2, 4), [](int, int y) { return 11 + y; }, [](int x, int) { return 19 + 3 - x; }},
    };
    for (const Case &c : cases) {
        Layer layer(picture, 10, 20);
        layer.turn(c.degrees);
        EXPECT_EQ(layer.pictureBounds(), c.bounds) << c.degrees;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                const uint32_t p = layer.pixelAt(c.toX(x, y), c.toY(x, y));
                EXPECT_EQ(alphaOf(p), 255u) << c.degrees << " " << where(x, y);
                EXPECT_EQ(colourOf(p), picture.pixel(x, y)) << c.degrees << " " << where(x, y);
            }
    }

    Layer round(picture, 10, 20);
    for (int k = 0; k < 4; ++k)
        round.turn(90);
    ASSERT_EQ(round.pictureBounds(), QRect(10, 20, 4, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(round.pixelAt(10 + x, 20 + y), 0xFF000000u | picture.pixel(x, y).toHex())
                << where(x, y);
}

TEST(LayerTest, TurnedBoxHoldsTheWholePictureAroundTheSameCentre)
{
    const Picture white(40, 20);
    for (const double degrees : {1.0, 10.0, 30.0, 45.0, -60.0, 137.0}) {
        Layer layer(white, 100, 50);
        layer.turn(degrees);
        const QRect box = layer.pictureBounds();
        const double c = std::abs(std::cos(degrees * M_PI / 180)),
                     s = std::abs(std::sin(degrees * M_PI / 180));
        EXPECT_DOUBLE_EQ(box.x() + box.width() / 2.0, 120) << degrees;
        EXPECT_DOUBLE_EQ(box.y() + box.height() / 2.0, 60) << degrees;
        // Big enough for the turned outline, and not much more.
        EXPECT_GE(box.width(), 40 * c + 20 * s) << degrees;
        EXPECT_LE(box.width(), 40 * c + 20 * s + 3) << degrees;
        EXPECT_GE(box.height(), 40 * s + 20 * c) << degrees;
        EXPECT_LE(box.height(), 40 * s + 20 * c + 3) << degrees;
        // Turning moves the area and does not lose or gain it: nothing was cut off by the box.
        double area = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                area += alphaOf(layer.pixelAt(x, y)) / 255.0;
        EXPECT_NEAR(area, 800, 8) << degrees;
    }
}

TEST(LayerTest, TurnedEdgesBlendWithThePaperWithoutDarkFringes)
{
    for (const double degrees : {7.0, 30.0, -45.0}) {
        // White on white stays white: a fringe of transparent black would show as grey.
        Picture paper(60, 60);
        Layer white(Picture(30, 20), 15, 20);
        white.turn(degrees);
        white.mergeInto(paper);
        EXPECT_EQ(support::count(paper, kWhite), 60 * 60) << degrees;

        // Red on white: every pixel lies between the two, and the edge has pixels in between.
        Picture canvas(60, 60);
        Layer red(Picture(30, 20, kRed), 15, 20);
        red.turn(degrees);
        red.mergeInto(canvas);
        int blended = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x) {
                const Rgb p = canvas.pixel(x, y);
                EXPECT_GE(p.r, 254) << degrees << " " << where(x, y);
                EXPECT_LE(std::abs(int(p.g) - int(p.b)), 1) << degrees << " " << where(x, y);
                blended += p.g > 2 && p.g < 253;
            }
        EXPECT_GT(blended, 30) << degrees;
    }
}

TEST(LayerTest, ShadowFallsBelowRightBlurredAndAtItsStrength)
{
    // A white 10 x 10 piece at (20, 20); the shadow is the piece moved by (3, 3), blurred over 2 pixels.
    struct Case
    {
        double strength;
        int core; ///< the shadow's grey where it is whole
    };
    for (const Case c : {Case{1.0, 0}, Case{0.5, 127}}) {
        Layer layer(Picture(10, 10), 20, 20);
        layer.addShadow(2, QPoint(3, 3), c.strength);
        EXPECT_EQ(layer.bounds(), QRect(20, 20, 15, 15));
        Picture canvas(50, 50);
        layer.mergeInto(canvas);
        EXPECT_NEAR(canvas.pixel(30, 30).r, c.core, 1) << c.strength; // beside the piece, shadow only
        EXPECT_EQ(canvas.pixel(30, 30).r, canvas.pixel(30, 30).b);
        EXPECT_EQ(canvas.pixel(25, 25), kWhite) << "the piece covers its own shadow";
        const int soft = canvas.pixel(33, 33).r; // the blurred rim
        EXPECT_GT(soft, c.core + 20) << c.strength;
        EXPECT_LT(soft, 255) << c.strength;
        for (const QPoint p :
             {QPoint(19, 19), QPoint(25, 19), QPoint(19, 25), QPoint(35, 35), QPoint(36, 28)})
            EXPECT_EQ(canvas.pixel(p.x(), p.y()), kWhite) << where(p.x(), p.y());
    }
}

TEST(LayerTest, MaskGreyBecomesTransparency)
{
    // Black hides, white keeps, grey half: on blue paper the piece shows red, blue or a mix.
    Picture mask(4, 2);
    for (int y = 0; y < 2; ++y) {
        mask.setPixel(0, y, kBlack);
        mask.setPixel(1, y, kBlack);
        mask.setPixel(2, y, Rgb{128, 128, 128});
    }
    Picture small(2, 1, kBlack); // stretched over the piece: left black, right white
    small.setPixel(1, 0, kWhite);

    Layer layer(Picture(4, 2, kRed), 1, 1);
    layer.applyMask(mask);
    EXPECT_EQ(alphaOf(layer.pixelAt(1, 1)), 0u);
    EXPECT_EQ(layer.pixelAt(1, 1), 0u) << "premultiplied: nothing left of the colour";
    EXPECT_NEAR(alphaOf(layer.pixelAt(3, 2)), 128, 1);
    EXPECT_EQ(layer.pixelAt(4, 1), 0xFFFF0000u);
    Picture paper(6, 4, kBlue);
    layer.mergeInto(paper);
    EXPECT_EQ(paper.pixel(1, 1), kBlue);
    EXPECT_EQ(paper.pixel(4, 2), kRed);
    EXPECT_NEAR(paper.pixel(3, 1).r, 128, 1);
    EXPECT_NEAR(paper.pixel(3, 1).b, 127, 1);

    Layer stretched(Picture(4, 2, kRed), 1, 1);
    stretched.applyMask(small);
    for (int x = 1; x <= 4; ++x)
        EXPECT_EQ(alphaOf(stretched.pixelAt(x, 2)), x <= 2 ? 0u : 255u) << x;
}

TEST(LayerTest, MergeTouchesOnlyTheOverlapWithTheCanvas)
{
    // Layers hanging over every edge, turned and shaded, write only inside the canvas (the sanitizer
    // build checks the memory) and leave the canvas's size alone.
    const QPoint places[] = {{-12, -9}, {14, -5}, {-6, 10}, {16, 12}, {-40, -40}, {100, 3}};
    for (const QPoint at : places) {
        Picture canvas(20, 16);
        Layer layer(numbered(10, 8), at.x(), at.y());
        layer.turn(25);
        layer.addShadow(3, QPoint(3, 3));
        layer.mergeInto(canvas);
        EXPECT_EQ(canvas.width(), 20);
        EXPECT_EQ(canvas.height(), 16);
        const QRect covered = layer.bounds();
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                if (!covered.contains(x, y)) {
                    EXPECT_EQ(canvas.pixel(x, y), kWhite) << at.x() << "," << at.y() << " " << where(x, y);
                }
    }
}

} // namespace
} // namespace tg::raster
