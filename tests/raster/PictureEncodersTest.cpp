/*
 * Round-trip tests for the PNG and BMP encoders. Pictures from two generators are encoded, a
 * header byte is checked, and the bytes are read back through readPictureData, which must return a
 * picture equal to the source. The PNG cases cover single pixels, a single row and column, grey
 * against colour content and large pictures. The BMP case walks every row width modulo four, and
 * both encoders must give nothing for an empty picture.
 */
#include "raster/PictureFile.h"
#include "raster/PictureEncoders.h"

#include <QSize>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tg::raster {
namespace {

// Noise in every channel: no filter or match helps, and rows differ from their neighbours.
Picture noise(int w, int h, bool grey, uint32_t seed)
{
    Picture p(w, h, kWhite);
    // A fixed seed makes each picture repeatable, so a failing case reproduces.
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Grey uses only the low byte of each draw, so all three channels match and the
            // encoder may pick a grey type; colour takes three bytes of the same draw.
            const uint32_t v = random();
            const uint8_t g = uint8_t(v);
            p.setPixel(x, y, grey ? Rgb{g, g, g} : Rgb{g, uint8_t(v >> 8), uint8_t(v >> 16)});
        }
    return p;
}

// Flat areas, edges and gradients: every filter type wins somewhere.
Picture shapes(int w, int h, bool grey)
{
    Picture p(w, h, kWhite);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // a is a diagonal ramp wrapping at 256; b changes in 9 x 5 blocks through the XOR of
            // block coordinates, its product with 40 wrapping in uint8_t, which gives flat areas
            // with sharp edges.
            const uint8_t a = uint8_t((x * 7 + y * 3) & 255), b = uint8_t(((x / 9) ^ (y / 5)) * 40);
            p.setPixel(x, y, grey ? Rgb{a, a, a} : Rgb{a, b, uint8_t(x * y)});
        }
    return p;
}

TEST(PngWriter, EveryPictureReadsBackExactlyAsGreyOrColour)
{
    const struct
    {
        const char *name;
        Picture picture;
        bool grey;
    } cases[] = {
        {"1 x 1 colour", Picture(1, 1, Rgb{10, 20, 30}), false},
        {"1 x 1 grey", Picture(1, 1, Rgb{77, 77, 77}), true},
        {"one column", shapes(1, 300, false), false},
        {"one row", shapes(300, 1, true), true},
        {"shapes colour", shapes(97, 61, false), false},
        {"shapes grey", shapes(97, 61, true), true},
        {"grey but one pixel", [] {
             Picture p = shapes(50, 40, true);
             // One non-grey pixel in the last corner must force the colour type although every
             // other pixel is grey.
             p.setPixel(49, 39, Rgb{1, 2, 1});
             return p;
         }(), false},
        // Large enough to be deflated in several slices that must join into one stream.
        {"noise colour, sliced", noise(1300, 900, false, 1), false},
        {"noise grey, sliced", noise(2100, 1100, true, 2), true},
        {"white grey, sliced", Picture(3000, 800, kWhite), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = encodePng(c.picture);
        ASSERT_GT(png.size(), 33);
        // Byte 25 follows the 8-byte signature and the IHDR length, type, width, height and bit
        // depth (8+4+4+4+4+1); the type must be grey exactly when every pixel is grey.
        EXPECT_EQ(quint8(png[25]), c.grey ? 0 : 2) << "colour type in the header";
        const Result<Picture> back = readPictureData(png, QString::fromLatin1(c.name));
        ASSERT_TRUE(back.isOk()) << back.message().toStdString();
        EXPECT_TRUE(back.value() == c.picture);
    }
}

TEST(PngWriter, EmptyPictureGivesNothing)
{
    EXPECT_TRUE(encodePng(Picture()).isEmpty());
    EXPECT_TRUE(encodeBmp(Picture()).isEmpty());
}

// Every row width modulo four (the rows are padded), one row and one column.
TEST(BmpWriter, PicturesReadBackExactlyWhateverTheirRowPadding)
{
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 2), QSize(4, 5), QSize(5, 1), QSize(1, 7),
                             QSize(97, 61)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const Picture picture = noise(size.width(), size.height(), false, uint32_t(size.width() * 31 + size.height()));
        const QByteArray bmp = encodeBmp(picture);
        ASSERT_TRUE(bmp.startsWith("BM"));
        EXPECT_EQ(quint8(bmp[28]), 24);
        // Rows of 3 bytes per pixel are padded to a multiple of four after a 54-byte header: width
        // 5 gives 15 bytes, (15+3)/4*4 = 16, so a 5 x 1 picture is 70 bytes.
        EXPECT_EQ(bmp.size(), 54 + (size.width() * 3 + 3) / 4 * 4 * size.height());
        const Result<Picture> back = readPictureData(bmp, QStringLiteral("test.bmp"));
        ASSERT_TRUE(back.isOk()) << back.message().toStdString();
        EXPECT_TRUE(back.value() == picture);
    }
}

} // namespace
} // namespace tg::raster
