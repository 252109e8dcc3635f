/*
 * Checks that the metafile reader turns EMF and WMF bytes into pixels and refuses damaged input
 * with a message. Each test builds a file in memory with `EmfBuilder` or `WmfBuilder`, through the
 * fixture's `emf` and `wmf` helpers, which first select a red brush and no pen. It then either
 * samples chosen pixels with `expectProbes` or counts non-white pixels in a region. The damage
 * tests find records with `emfRecordAt` or `wmfRecordAt` and overwrite fields with `putLe32` or
 * `putLe16`. Every refusal must carry a message that starts with the file name passed to
 * `readPictureData`.
 */
#include "raster/PictureFile.h"
#include "raster/RasterTestSupport.h"
#include "support/MetafileFixtures.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tg::raster {
namespace {

using namespace tg::test;
using support::kBlue;
using support::kRed;
using support::where;

// Pure green and pure yellow, as the green and yellow quadrants of `QuadBitmap` are expected to
// read back.
constexpr Rgb kGreenDib{0, 255, 0};
constexpr Rgb kYellowDib{255, 255, 0};

// One expected sample: the pixel at (x, y) must have exactly this colour.
struct Probe
{
    int x;
    int y;
    Rgb colour;
};

// Converts a Qt string for streaming into gtest failure messages.
std::string str(const QString &s)
{
    return s.toStdString();
}

// Compares by hex text so a mismatch prints both colours readably.
void expectProbes(const Picture &p, const std::vector<Probe> &probes)
{
    for (const Probe &probe : probes) {
        // `ASSERT_TRUE` returns from this helper, so a probe outside the picture ends the check of
        // the remaining probes in the list.
        ASSERT_TRUE(p.contains(probe.x, probe.y)) << where(probe.x, probe.y);
        EXPECT_EQ(p.pixel(probe.x, probe.y).toHex(), probe.colour.toHex()) << where(probe.x, probe.y);
    }
}

/// Pixels that are clearly the given text colour (dark enough in the other channels).
int inkPixels(const Picture &p, int left, int top, int right, int bottom)
{
    // Counts every pixel that is not white, whatever its colour. The bounds are clamped to the
    // picture, so a region that runs past an edge counts only the pixels inside it.
    int n = 0;
    for (int y = std::max(0, top); y < std::min(p.height(), bottom); ++y)
        for (int x = std::max(0, left); x < std::min(p.width(), right); ++x)
            n += p.pixel(x, y) != kWhite;
    return n;
}

// Fixture that owns a scratch directory for the builders' files and wraps decoding so that a
// failed read is reported without aborting the test.
class MetafileTest : public ::testing::Test
{
protected:
    // Every builder writes under this directory, so the test stops at once if it could not be
    // created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Path of a named file inside the scratch directory; builders that share a name within one
    // test share one file.
    QString scratch(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // Decodes in memory under the name "drawing". On failure it records the message and returns a
    // default `Picture`, so the caller's own size and probe checks also fail instead of reading
    // from an error.
    Picture read(const QByteArray &bytes)
    {
        Result<Picture> r = readPictureData(bytes, QStringLiteral("drawing"));
        EXPECT_TRUE(r.isOk()) << str(r.message());
        return r.isOk() ? r.take() : Picture();
    }

    /// A 100 x 50 EMF: a red brush and no pen, then the given records.
    QByteArray emf(const std::function<void(EmfBuilder &)> &records, int w = 100, int h = 50)
    {
        // The builder needs a file path as well as the picture size; `finish` hands back the
        // finished bytes.
        EmfBuilder b(scratch("scratch.emf"), w, h);
        // This is set before the case's records run, so figures fill red without an outline unless
        // a case selects another pen or brush.
        b.brush(kRed).nullPen();
        records(b);
        return b.finish();
    }

    /// A 100 x 50 WMF (placeable, 96 units per inch): a red brush and no pen, then the records.
    QByteArray wmf(const std::function<void(WmfBuilder &)> &records, int w = 100, int h = 50)
    {
        // Same order as `emf`: red brush and null pen first, then the case's records, then
        // `finish`.
        WmfBuilder b(scratch("scratch.wmf"), w, h);
        b.brush(kRed).nullPen();
        records(b);
        return b.finish();
    }

    // `QTemporaryDir` removes the directory and its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// ---- drawing -----------------------------------------------------------------------------------

TEST_F(MetafileTest, EmfFiguresLandOnTheirPixelsOnWhite)
{
    // The triangle points down: a base along y = 5 and its apex at (50, 45). Points near the
    // bottom corners therefore stay white.
    const U_POINTL triangle[] = {pointl(10, 5), pointl(90, 5), pointl(50, 45)};
    const U_POINT16 squares[] = {point16(5, 5),   point16(25, 5),  point16(25, 25), point16(5, 25),
                                 point16(60, 20), point16(80, 20), point16(80, 40), point16(60, 40)};
    // Two polygons of four points each, taken in order from `squares`: a square at (5..25, 5..25)
    // and one at (60..80, 20..40).
    const uint32_t counts[] = {4, 4};
    const struct
    {
        const char *what;
        std::function<void(EmfBuilder &)> records;
        std::vector<Probe> probes;
    } cases[] = {
        {"rectangle",
         [](EmfBuilder &b) { b.add(U_EMRRECTANGLE_set(rectl(10, 10, 50, 40))); },
         {{11, 11, kRed},
          {30, 25, kRed},
          {48, 38, kRed},
          {5, 5, kWhite},
          {70, 25, kWhite},
          {30, 45, kWhite}}},
        {"polygon",
         [&](EmfBuilder &b) { b.add(U_EMRPOLYGON_set(rectl(10, 5, 90, 45), 3, triangle)); },
         {{50, 10, kRed}, {50, 40, kRed}, {15, 40, kWhite}, {85, 40, kWhite}}},
        {"16-bit poly-polygon",
         [&](EmfBuilder &b) { b.add(U_EMRPOLYPOLYGON16_set(rectl(5, 5, 80, 40), 2, counts, 8, squares)); },
         {{15, 15, kRed}, {70, 30, kRed}, {40, 15, kWhite}, {15, 35, kWhite}}},
        {"ellipse",
         [](EmfBuilder &b) { b.add(U_EMRELLIPSE_set(rectl(0, 0, 100, 50))); },
         {{50, 25, kRed}, {5, 25, kRed}, {2, 2, kWhite}, {97, 47, kWhite}}},
        {"pie from three o'clock to twelve, counterclockwise",
         [](EmfBuilder &b) { b.add(U_EMRPIE_set(rectl(0, 0, 100, 50), pointl(100, 25), pointl(50, 0))); },
         {{70, 15, kRed}, {30, 15, kWhite}, {70, 35, kWhite}}},
        {"path of lines, closed and filled",
         [](EmfBuilder &b) {
             // Nothing paints until the fill record: the moves and lines only build the path
             // between begin and end.
             b.add(U_EMRBEGINPATH_set())
                 .add(U_EMRMOVETOEX_set(pointl(10, 5)))
                 .add(U_EMRLINETO_set(pointl(90, 5)))
                 .add(U_EMRLINETO_set(pointl(50, 45)))
                 .add(U_EMRCLOSEFIGURE_set())
                 .add(U_EMRENDPATH_set())
                 .add(U_EMRFILLPATH_set(rectl(10, 5, 90, 45)));
         },
         {{50, 10, kRed}, {50, 40, kRed}, {15, 40, kWhite}}},
        {"wide pen",
         [](EmfBuilder &b) {
             // A 6-pixel pen centred on y = 25 covers about rows 22 to 28. So rows 23 and 27 are
             // blue, while rows 20 and 31 lie outside the stroke.
             b.pen(kBlue, 6).add(U_EMRMOVETOEX_set(pointl(0, 25))).add(U_EMRLINETO_set(pointl(100, 25)));
         },
         {{50, 23, kBlue}, {50, 27, kBlue}, {50, 20, kWhite}, {50, 31, kWhite}}},
        {"stock black brush and deleted objects",
         [](EmfBuilder &b) {
             // `createbrushindirect_set` fills in the handle index it allocated, and
             // `deleteobject_set` frees that same index. The stock black brush selected next must
             // still fill the left half.
             uint32_t index = 0;
             b.add(createbrushindirect_set(&index, b.handles(), logbrush_set(U_BS_SOLID, colorref(kBlue), 0)))
                 .add(deleteobject_set(&index, b.handles()))
                 .add(U_EMRSELECTOBJECT_set(U_BLACK_BRUSH))
                 .add(U_EMRRECTANGLE_set(rectl(0, 0, 50, 50)));
         },
         {{25, 25, kBlack}, {75, 25, kWhite}}},
    };
    // Every case must keep the builder's 100 x 50 size before its probes are checked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = read(emf(c.records));
        ASSERT_EQ(p.width(), 100);
        ASSERT_EQ(p.height(), 50);
        expectProbes(p, c.probes);
    }
}

// Each case changes only the coordinate mapping, then draws a red rectangle whose expected pixels
// follow from that mapping.
TEST_F(MetafileTest, EmfMappingModesAndWorldTransformsReachThePicture)
{
    const struct
    {
        const char *what;
        std::function<void(EmfBuilder &)> records;
        std::vector<Probe> probes;
    } cases[] = {
        {"anisotropic window onto a viewport",
         [](EmfBuilder &b) {
             // A window of 1000 x 500 onto a viewport of 100 x 50 divides both axes by 10. The
             // rectangle from x = 500 to 1000 therefore covers pixels 50 to 100, the right half.
             b.add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC))
                 .add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{1000, 500}))
                 .add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{100, 50}))
                 .add(U_EMRRECTANGLE_set(rectl(500, 0, 1000, 500)));
         },
         {{75, 25, kRed}, {25, 25, kWhite}}},
        {"hundredths of a millimetre, y upwards",
         [](EmfBuilder &b) {
             // At 4 pixels per millimetre, 1250 hundredths of a millimetre is 12.5 mm, or 50
             // pixels. With y counting upwards, the negative bottom maps down the picture, filling
             // the left 50 x 50 square.
             b.add(U_EMRSETMAPMODE_set(U_MM_HIMETRIC)).add(U_EMRRECTANGLE_set(rectl(0, 0, 1250, -1250)));
         },
         {{25, 25, kRed}, {48, 2, kRed}, {75, 25, kWhite}}},
        {"viewport origin",
         [](EmfBuilder &b) {
             // Moving the viewport origin to x = 50 shifts the rectangle drawn at 0..50 onto the
             // right half.
             b.add(U_EMRSETVIEWPORTORGEX_set(pointl(50, 0))).add(U_EMRRECTANGLE_set(rectl(0, 0, 50, 50)));
         },
         {{75, 25, kRed}, {25, 25, kWhite}}},
        {"world transform scales and moves",
         [](EmfBuilder &b) {
             // Scale 2, then move 10 right: the rectangle 0..20 by 0..25 lands on x 10..50, y
             // 0..50. That makes (30, 25) red, while (5, 25) and (70, 25) lie outside it.
             b.add(U_EMRSETWORLDTRANSFORM_set(xform_set(2, 0, 0, 2, 10, 0)))
                 .add(U_EMRRECTANGLE_set(rectl(0, 0, 20, 25)));
         },
         {{30, 25, kRed}, {5, 25, kWhite}, {70, 25, kWhite}}},
        {"modified world transform, then back to identity",
         [](EmfBuilder &b) {
             // The first rectangle is shifted 50 right into the top-right quarter. The identity
             // reset leaves the second rectangle at the bottom-left quarter.
             b.add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 50, 0), U_MWT_LEFTMULTIPLY))
                 .add(U_EMRRECTANGLE_set(rectl(0, 0, 50, 25)))
                 .add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 0), U_MWT_IDENTITY))
                 .add(U_EMRRECTANGLE_set(rectl(0, 25, 50, 50)));
         },
         {{75, 10, kRed}, {25, 40, kRed}, {25, 10, kWhite}, {75, 40, kWhite}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectProbes(read(emf(c.records)), c.probes);
    }
}

// Cases for clip rectangles and for save and restore of drawing state; each fills the whole
// picture after changing the clip or state.
TEST_F(MetafileTest, EmfClippingAndSavedStates)
{
    // The full 100 x 50 picture, filled after each case's clip or state change.
    const U_RECTL all = rectl(0, 0, 100, 50);
    const struct
    {
        const char *what;
        std::function<void(EmfBuilder &)> records;
        std::vector<Probe> probes;
    } cases[] = {
        {"intersect clip",
         [&](EmfBuilder &b) {
             // The clip keeps only x below 50, so column 49 is red and column 50 is white.
             b.add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 50, 50))).add(U_EMRRECTANGLE_set(all));
         },
         {{25, 25, kRed}, {49, 25, kRed}, {50, 25, kWhite}, {75, 25, kWhite}}},
        {"exclude clip",
         [&](EmfBuilder &b) {
             b.add(U_EMREXCLUDECLIPRECT_set(rectl(0, 0, 50, 50))).add(U_EMRRECTANGLE_set(all));
         },
         {{25, 25, kWhite}, {75, 25, kRed}}},
        {"restore drops the clip",
         [&](EmfBuilder &b) {
             // A restore of -1 returns to the most recent save, which had no clip, so the whole
             // picture fills.
             b.add(U_EMRSAVEDC_set())
                 .add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 10, 10)))
                 .add(U_EMRRESTOREDC_set(-1))
                 .add(U_EMRRECTANGLE_set(all));
         },
         {{25, 25, kRed}, {75, 25, kRed}}},
        {"restore brings the brush back",
         [&](EmfBuilder &b) {
             // A blue brush is selected between the save and the restore, yet the fill comes out
             // red.
             b.add(U_EMRSAVEDC_set()).brush(kBlue).add(U_EMRRESTOREDC_set(-1)).add(U_EMRRECTANGLE_set(all));
         },
         {{50, 25, kRed}}},
        // Far larger than the picture and turned: the clip region must not grow with it.
        {"turned clip rectangle of a billion units",
         [&](EmfBuilder &b) {
             // A world transform of about 45 degrees is active when the clip rectangle is set; the
             // identity reset follows before the fill. The probes near opposite corners and at the
             // centre must all be red.
             b.add(U_EMRSETWORLDTRANSFORM_set(xform_set(0.7071f, 0.7071f, -0.7071f, 0.7071f, 0, 0)))
                 .add(U_EMRINTERSECTCLIPRECT_set(
                     rectl(-1'000'000'000, -1'000'000'000, 1'000'000'000, 1'000'000'000)))
                 .add(U_EMRMODIFYWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 0), U_MWT_IDENTITY))
                 .add(U_EMRRECTANGLE_set(all));
         },
         {{1, 1, kRed}, {50, 25, kRed}, {98, 48, kRed}}},
        {"a restore of more than was saved changes nothing",
         [&](EmfBuilder &b) {
             // Nothing has been saved, so a restore of three levels leaves the clip in place. The
             // right half stays white.
             b.add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 50, 50)))
                 .add(U_EMRRESTOREDC_set(-3))
                 .add(U_EMRRECTANGLE_set(all));
         },
         {{25, 25, kRed}, {75, 25, kWhite}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        expectProbes(read(emf(c.records)), c.probes);
    }
}

// Draws one 2 x 2 bitmap through each bitmap record type and checks where each of its four colours
// lands.
TEST_F(MetafileTest, EmbeddedBitmapsKeepTheirOrientation)
{
    // A 2 x 2 bitmap held as a header (`info`) and 16 bytes of pixels (`pixels`).
    const QuadBitmap dib;
    // The whole 2 x 2 bitmap stretched over 40 x 40 pixels at (10, 10): each quadrant one colour.
    const std::vector<Probe> quadrants = {{15, 15, kRed},       {45, 15, kGreenDib}, {15, 45, kBlue},
                                          {45, 45, kYellowDib}, {5, 5, kWhite},      {55, 55, kWhite}};
    const struct
    {
        const char *what;
        QByteArray bytes;
        std::vector<Probe> probes;
    } cases[] = {
        {"EMF stretched bits",
         emf(
             [&](EmfBuilder &b) {
                 // The destination is 40 x 40 at (10, 10) and the source is the whole 2 x 2
                 // bitmap. Each source pixel covers 20 x 20 pixels, so (15, 15) and (45, 45) fall
                 // in opposite quadrants.
                 b.add(U_EMRSTRETCHDIBITS_set(rectl(10, 10, 49, 49), pointl(10, 10), pointl(40, 40),
                                              pointl(0, 0), pointl(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY,
                                              dib.info, 16, const_cast<char *>(dib.pixels)));
             },
             60, 60),
         quadrants},
        {"EMF block transfer",
         emf(
             [&](EmfBuilder &b) {
                 // An unscaled copy of 2 x 2 pixels to (10, 10) puts one bitmap pixel on each of
                 // (10..11, 10..11). (12, 12) is left white.
                 b.add(U_EMRBITBLT_set(rectl(10, 10, 11, 11), pointl(10, 10), pointl(2, 2), pointl(0, 0),
                                       xform_set(1, 0, 0, 1, 0, 0), colorref(kWhite), U_DIB_RGB_COLORS,
                                       U_SRCCOPY, dib.info, 16, const_cast<char *>(dib.pixels)));
             },
             60, 60),
         {{10, 10, kRed}, {11, 10, kGreenDib}, {10, 11, kBlue}, {11, 11, kYellowDib}, {12, 12, kWhite}}},
        {"EMF source corner counted from the bottom",
         emf(
             [&](EmfBuilder &b) {
                 // The source is the single pixel at (0, 0), stretched over the whole 60 x 60
                 // picture. It comes out blue: the colour of the bottom-left quadrant in the other
                 // cases.
                 b.add(U_EMRSTRETCHDIBITS_set(rectl(0, 0, 59, 59), pointl(0, 0), pointl(60, 60), pointl(0, 0),
                                              pointl(1, 1), U_DIB_RGB_COLORS, U_SRCCOPY, dib.info, 16,
                                              const_cast<char *>(dib.pixels)));
             },
             60, 60),
         {{5, 5, kBlue}, {55, 55, kBlue}}},
        {"WMF stretched bitmap",
         wmf(
             [&](WmfBuilder &b) {
                 // Same 40 x 40 placement as the EMF stretch, so it uses the same `quadrants`
                 // probes.
                 b.add(U_WMRSTRETCHDIB_set(point16(10, 10), point16(40, 40), point16(0, 0), point16(2, 2),
                                           U_DIB_RGB_COLORS, U_SRCCOPY, dib.info, 16, dib.pixels));
             },
             60, 60),
         quadrants},
        {"WMF stretched block transfer",
         wmf(
             [&](WmfBuilder &b) {
                 // Same placement through a different WMF record type; the orientation must match
                 // the other stretches.
                 b.add(U_WMRDIBSTRETCHBLT_set(point16(10, 10), point16(40, 40), point16(0, 0), point16(2, 2),
                                              U_SRCCOPY, dib.info, 16, dib.pixels));
             },
             60, 60),
         quadrants},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = read(c.bytes);
        ASSERT_EQ(p.width(), 60);
        expectProbes(p, c.probes);
    }
}

// Checks that text is drawn where it is placed and in the colour set for it, in both formats.
TEST_F(MetafileTest, TextIsDrawnInItsColourWhereItIsPlaced)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"EMF wide text", emf(
                              [](EmfBuilder &b) {
                                  // Font height -30 together with a transparent background, so
                                  // only the glyphs themselves mark the white page.
                                  b.font(-30)
                                      .add(U_EMRSETTEXTCOLOR_set(colorref(kBlue)))
                                      .add(U_EMRSETBKMODE_set(U_TRANSPARENT))
                                      .text(100, 20, "MMMM", -30);
                              },
                              300, 80)},
        {"WMF text", wmf(
                         [](WmfBuilder &b) {
                             // `U_WMRTEXTOUT_set` takes a non-const `char *`, so the text is held
                             // in a writable array.
                             char text[] = "MMMM";
                             b.font(-30)
                                 .add(U_WMRSETTEXTCOLOR_set(colorref(kBlue)))
                                 .add(U_WMRSETBKMODE_set(U_TRANSPARENT))
                                 .add(U_WMRTEXTOUT_set(point16(100, 20), text));
                         },
                         300, 80)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = read(c.bytes);
        // Both builders were given 300 x 80, and the ink regions below assume that width.
        ASSERT_EQ(p.width(), 300);
        // Four capitals 30 pixels high hang below the reference point (100, 20) and run to its right.
        EXPECT_GT(inkPixels(p, 100, 20, 300, 52), 400);
        // Rows above the reference point, and columns left of x = 98, must stay white. The
        // two-pixel margin allows for glyph overhang.
        EXPECT_EQ(inkPixels(p, 0, 0, 300, 18), 0);
        EXPECT_EQ(inkPixels(p, 0, 0, 98, 80), 0);
        EXPECT_EQ(inkPixels(p, 0, 56, 300, 80), 0);
        // Ink counts any non-white pixel; this second count requires exactly the blue text colour,
        // so it fails if the colour was ignored.
        int blue = 0;
        for (int y = 20; y < 52; ++y)
            for (int x = 100; x < 300; ++x)
                blue += p.pixel(x, y) == kBlue;
        EXPECT_GT(blue, 200) << "the text colour";
    }
}

// The WMF counterparts of the EMF figure cases, plus a window mapping and a saved clip, on the
// placeable 100 x 50 picture.
TEST_F(MetafileTest, WmfFiguresLandOnTheirPixelsOnWhite)
{
    const U_POINT16 triangle[] = {point16(10, 5), point16(90, 5), point16(50, 45)};
    const struct
    {
        const char *what;
        std::function<void(WmfBuilder &)> records;
        std::vector<Probe> probes;
    } cases[] = {
        {"rectangle",
         [](WmfBuilder &b) {
             b.add(U_WMRRECTANGLE_set(U_RECT16{10, 10, 50, 40}));
         },
         {{11, 11, kRed}, {30, 25, kRed}, {48, 38, kRed}, {5, 5, kWhite}, {70, 25, kWhite}}},
        {"polygon",
         [&](WmfBuilder &b) { b.add(U_WMRPOLYGON_set(3, triangle)); },
         {{50, 10, kRed}, {50, 40, kRed}, {15, 40, kWhite}, {85, 40, kWhite}}},
        {"ellipse",
         [](WmfBuilder &b) {
             b.add(U_WMRELLIPSE_set(U_RECT16{0, 0, 100, 50}));
         },
         {{50, 25, kRed}, {5, 25, kRed}, {2, 2, kWhite}, {97, 47, kWhite}}},
        {"window stretched over the placeable box",
         [](WmfBuilder &b) {
             // A window of 1000 x 500 stretched over the 100 x 50 placeable box divides by 10. The
             // rectangle at 500..1000 fills the right half.
             b.add(U_WMRSETWINDOWORG_set(point16(0, 0)))
                 .add(U_WMRSETWINDOWEXT_set(point16(1000, 500)))
                 .add(U_WMRRECTANGLE_set(U_RECT16{500, 0, 1000, 500}));
         },
         {{75, 25, kRed}, {25, 25, kWhite}}},
        {"clip rectangle inside a saved state",
         [](WmfBuilder &b) {
             // The clip is set inside the save, so it cuts the first rectangle to its left half.
             // The restore removes it before the second rectangle, which fills the whole lower
             // band.
             b.add(U_WMRSAVEDC_set())
                 .add(U_WMRINTERSECTCLIPRECT_set(U_RECT16{0, 0, 50, 50}))
                 .add(U_WMRRECTANGLE_set(U_RECT16{0, 0, 100, 25}))
                 .add(U_WMRRESTOREDC_set(-1))
                 .add(U_WMRRECTANGLE_set(U_RECT16{0, 25, 100, 50}));
         },
         {{25, 10, kRed}, {75, 10, kWhite}, {75, 40, kRed}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Picture p = read(wmf(c.records));
        ASSERT_EQ(p.width(), 100);
        ASSERT_EQ(p.height(), 50);
        expectProbes(p, c.probes);
    }
}

// Checks that a WMF with no placeable header takes its picture size from the window extent.
TEST_F(MetafileTest, WmfWithoutPlaceableHeaderTakesTheWindowSize)
{
    // Width and height 0 with `false` build a WMF without the placeable header, so only the window
    // records can give the size.
    WmfBuilder b(scratch("plain.wmf"), 0, 0, false);
    b.add(U_WMRSETWINDOWORG_set(point16(-10, -10)))
        .add(U_WMRSETWINDOWEXT_set(point16(80, 40)))
        .brush(kRed)
        .nullPen()
        .add(U_WMRRECTANGLE_set(U_RECT16{-10, -10, 30, 30}));
    // Window origin (-10, -10) with extent 80 x 40 gives an 80 x 40 picture, and the rectangle
    // -10..30 maps to pixels 0..40. Hence (5, 5) and (35, 35) are red and (45, 5) is white.
    const Picture p = read(b.finish());
    ASSERT_EQ(p.width(), 80);
    ASSERT_EQ(p.height(), 40);
    expectProbes(p, {{5, 5, kRed}, {35, 35, kRed}, {45, 5, kWhite}});
}

// libuemf's writer gives PolyDraw records their unpadded size (55 bytes for three points), so every
// record after one starts at an odd place; they are still read. The record is made by hand here:
// U_EMRPOLYDRAW_set also writes its padding past the end of its own allocation.
TEST_F(MetafileTest, RecordsAfterAnUnpaddedPolyDrawAreRead)
{
    // A line along y = 10 to the right edge, then one unit down. The stroke is expected at row 10.
    const U_POINTL points[] = {pointl(0, 10), pointl(100, 10), pointl(100, 11)};
    const uint8_t types[] = {U_PT_MOVETO, U_PT_LINETO, U_PT_LINETO};
    // A fixed part, three 8-byte points and three type bytes: 55 bytes, which is not a multiple of
    // 4.
    constexpr uint32_t size = offsetof(U_EMRPOLYDRAW, aptl) + sizeof points + sizeof types;
    static_assert(size % 4 != 0);
    // Zeroed memory, so the fields that are not written below stay zero.
    auto *record = static_cast<char *>(std::calloc(1, size + 1));
    // The record header gives the unpadded size, so the rectangle record that follows starts at an
    // odd offset.
    const U_EMR head{U_EMR_POLYDRAW, size};
    const uint32_t count = 3;
    std::memcpy(record, &head, sizeof head);
    std::memcpy(record + offsetof(U_EMRPOLYDRAW, cptl), &count, sizeof count);
    std::memcpy(record + offsetof(U_EMRPOLYDRAW, aptl), points, sizeof points);
    std::memcpy(record + offsetof(U_EMRPOLYDRAW, aptl) + sizeof points, types, sizeof types);
    const QByteArray bytes = emf(
        [&](EmfBuilder &b) { b.pen(kBlack, 1).add(record).add(U_EMRRECTANGLE_set(rectl(0, 25, 100, 50))); });
    // The black probe on the drawn line and the red one in the rectangle that follows both need to
    // be read. The white probe between them checks that nothing else was painted.
    expectProbes(read(bytes), {{50, 10, kBlack}, {50, 40, kRed}, {50, 20, kWhite}});
}

// Checks that a file is decoded by its content, not by its file extension.
TEST_F(MetafileTest, ReadByContentWhateverTheName)
{
    const QByteArray bytes = emf([](EmfBuilder &b) { b.add(U_EMRRECTANGLE_set(rectl(0, 0, 100, 50))); });
    // EMF bytes under a `.png` name; `readPictureFile` must still decode them as a metafile.
    const QString disguised = scratch("photo.png");
    QFile f(disguised);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const Result<Picture> r = readPictureFile(disguised);
    ASSERT_TRUE(r.isOk()) << str(r.message());
    EXPECT_EQ(r.value().pixel(50, 25), kRed);
}

// ---- damaged files -----------------------------------------------------------------------------

void expectRefused(const QByteArray &bytes, const char *what, const char *saying = nullptr)
{
    // Labels any failure with the case, since some callers loop over many inputs.
    SCOPED_TRACE(what);
    // The fixed name "broken.pic" lets the prefix check below work for every input.
    const Result<Picture> r = readPictureData(bytes, QStringLiteral("broken.pic"));
    ASSERT_FALSE(r.isOk());
    EXPECT_TRUE(r.message().startsWith(QLatin1String("broken.pic: "))) << str(r.message());
    // With no expected text, any message that has the file-name prefix is accepted.
    if (saying) {
        EXPECT_TRUE(r.message().contains(QLatin1String(saying))) << str(r.message());
    }
}

// Checks that files cut short, or lacking their end record, are refused.
TEST_F(MetafileTest, TruncatedMetafilesAreRefused)
{
    const QByteArray emfBytes = emf([](EmfBuilder &b) { b.add(U_EMRRECTANGLE_set(rectl(10, 10, 50, 40))); });
    const QByteArray wmfBytes = wmf([](WmfBuilder &b) {
        b.add(U_WMRRECTANGLE_set(U_RECT16{10, 10, 50, 40}));
    });
    for (const QByteArray &full : {emfBytes, wmfBytes}) {
        // Cuts at 10 and 50 bytes, at half the file, and just before the last 4 bytes. Each length
        // must be refused for both formats.
        for (const qsizetype keep : {qsizetype(10), qsizetype(50), full.size() / 2, full.size() - 4}) {
            expectRefused(full.left(keep), ("cut to " + std::to_string(keep)).c_str());
        }
    }
    // Cut just before the end-of-file record, with a header that agrees with the shorter file.
    QByteArray noEnd = emfBytes.left(emfRecordAt(emfBytes, U_EMR_EOF));
    putLe32(noEnd, offsetof(U_EMRHEADER, nBytes), uint32_t(noEnd.size()));
    expectRefused(noEnd, "EMF without its end record", "incomplete");
    QByteArray wmfNoEnd = wmfBytes.left(wmfRecordAt(wmfBytes, U_WMR_EOF));
    // The WMF header's `Sizew` counts 16-bit words after the placeable header, so the byte count
    // is halved.
    const qsizetype words = (wmfNoEnd.size() - U_SIZE_WMRPLACEABLE) / 2;
    putLe16(wmfNoEnd, U_SIZE_WMRPLACEABLE + offsetof(U_WMRHEADER, Sizew), uint16_t(words));
    expectRefused(wmfNoEnd, "WMF without its end record", "incomplete");
}

// Checks that records whose size, count or length fields overrun their bounds are refused as
// damaged.
TEST_F(MetafileTest, RecordsWhoseSizesLieAreRefused)
{
    const U_POINTL triangle[] = {pointl(10, 5), pointl(90, 5), pointl(50, 45)};
    const QByteArray emfBytes = emf([&](EmfBuilder &b) {
        b.add(U_EMRRECTANGLE_set(rectl(10, 10, 50, 40)))
            .add(U_EMRPOLYGON_set(rectl(10, 5, 90, 45), 3, triangle));
        b.font(-20).text(5, 5, "Hi", -20);
    });
    // Offsets of the records to be damaged. Each must be found past the header for the edits below
    // to hit real records.
    const qsizetype rect = emfRecordAt(emfBytes, U_EMR_RECTANGLE);
    const qsizetype polygon = emfRecordAt(emfBytes, U_EMR_POLYGON);
    const qsizetype text = emfRecordAt(emfBytes, U_EMR_EXTTEXTOUTW);
    ASSERT_GT(rect, 0);
    ASSERT_GT(polygon, 0);
    ASSERT_GT(text, 0);
    // File offset of the text record's string offset field, which one case points past the record.
    const qsizetype textString = text + offsetof(U_EMREXTTEXTOUTW, emrtext) + offsetof(U_EMRTEXT, offString);

    const U_POINT16 wtriangle[] = {point16(10, 5), point16(90, 5), point16(50, 45)};
    char hello[] = "Hello";
    const QByteArray wmfBytes = wmf([&](WmfBuilder &b) {
        b.add(U_WMRRECTANGLE_set(U_RECT16{10, 10, 50, 40})).add(U_WMRPOLYGON_set(3, wtriangle));
        b.add(U_WMRTEXTOUT_set(point16(5, 5), hello));
    });
    const qsizetype wrect = wmfRecordAt(wmfBytes, U_WMR_RECTANGLE);
    const qsizetype wpolygon = wmfRecordAt(wmfBytes, U_WMR_POLYGON);
    const qsizetype wtext = wmfRecordAt(wmfBytes, U_WMR_TEXTOUT);
    ASSERT_GT(wrect, 0);
    ASSERT_GT(wpolygon, 0);
    ASSERT_GT(wtext, 0);

    const struct
    {
        const char *what;
        QByteArray bytes;
        std::function<void(QByteArray &)> damage;
    } cases[] = {
        {"EMF record size zero", emfBytes, [&](QByteArray &b) { putLe32(b, rect + 4, 0); }},
        {"EMF record size below its type's minimum", emfBytes,
         [&](QByteArray &b) { putLe32(b, rect + 4, 12); }},
        {"EMF record size past the end", emfBytes, [&](QByteArray &b) { putLe32(b, rect + 4, 0x7FFFFFF0); }},
        {"EMF point count past the record", emfBytes,
         [&](QByteArray &b) { putLe32(b, polygon + offsetof(U_EMRPOLYGON, cptl), 1000); }},
        // 0x20000000 points of 8 bytes wrap to zero bytes in libuemf's own int arithmetic.
        {"EMF point count that overflows 32 bits", emfBytes,
         [&](QByteArray &b) { putLe32(b, polygon + offsetof(U_EMRPOLYGON, cptl), 0x20000000); }},
        {"EMF text string past the record", emfBytes, [&](QByteArray &b) { putLe32(b, textString, 4000); }},
        {"WMF record size zero", wmfBytes, [&](QByteArray &b) { putLe32(b, wrect, 0); }},
        {"WMF record size below its type's minimum", wmfBytes, [&](QByteArray &b) { putLe32(b, wrect, 4); }},
        {"WMF record size past the end", wmfBytes, [&](QByteArray &b) { putLe32(b, wrect, 0x7FFFFFF0); }},
        {"WMF point count past the record", wmfBytes,
         [&](QByteArray &b) { putLe16(b, wpolygon + 6, 0x7FFF); }},
        {"WMF text length past the record", wmfBytes, [&](QByteArray &b) { putLe16(b, wtext + 6, 30000); }},
    };
    for (const auto &c : cases) {
        // Each case damages its own copy, so every case starts from the same valid file.
        QByteArray bytes = c.bytes;
        c.damage(bytes);
        expectRefused(bytes, c.what, "damaged");
    }

    // Records too short for their own fields, as the very last bytes of the file: libuemf's
    // decoders read a few bytes past such a record before they look at its size.
    QByteArray shortText = emfBytes.left(emfRecordAt(emfBytes, U_EMR_EOF));
    // Only the fixed part of the text record, with no string or advances behind it. Its size field
    // equals that fixed size, and the header's `nBytes` is updated so that the file length agrees.
    QByteArray record(U_SIZE_EMREXTTEXTOUTW, '\0');
    putLe32(record, 0, U_EMR_EXTTEXTOUTW);
    putLe32(record, 4, uint32_t(record.size()));
    putLe32(record, offsetof(U_EMREXTTEXTOUTW, emrtext) + offsetof(U_EMRTEXT, fOptions), U_ETO_NO_RECT);
    shortText += record;
    putLe32(shortText, offsetof(U_EMRHEADER, nBytes), uint32_t(shortText.size()));
    expectRefused(shortText, "EMF text record without room for its advances, last in the file");
    QByteArray shortOrigin = wmfBytes.left(wmfRecordAt(wmfBytes, U_WMR_EOF));
    shortOrigin += QByteArray("\x03\x00\x00\x00\x0B\x02", 6); // a window origin without its point
    expectRefused(shortOrigin, "WMF window origin without its point, last in the file", "damaged");
}

// Checks that an embedded bitmap whose header claims more pixels than its bits hold, or more than
// the pixel budget, is refused.
TEST_F(MetafileTest, EmbeddedBitmapThatClaimsMoreThanItHoldsIsRefused)
{
    const QuadBitmap dib;
    const QByteArray emfBytes = emf([&](EmfBuilder &b) {
        b.add(U_EMRSTRETCHDIBITS_set(rectl(0, 0, 9, 9), pointl(0, 0), pointl(10, 10), pointl(0, 0),
                                     pointl(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, dib.info, 16,
                                     const_cast<char *>(dib.pixels)));
    });
    const QByteArray wmfBytes = wmf([&](WmfBuilder &b) {
        b.add(U_WMRSTRETCHDIB_set(point16(0, 0), point16(10, 10), point16(0, 0), point16(2, 2),
                                  U_DIB_RGB_COLORS, U_SRCCOPY, dib.info, 16, dib.pixels));
    });
    const qsizetype emfDib = emfRecordAt(emfBytes, U_EMR_STRETCHDIBITS);
    // In the EMF stretch record the bitmap header follows the record's fixed part. In WMF it
    // starts at the `dib` field.
    const qsizetype emfHeader = emfDib + qsizetype(sizeof(U_EMRSTRETCHDIBITS));
    const qsizetype wmfHeader = wmfRecordAt(wmfBytes, U_WMR_STRETCHDIB) + offsetof(U_WMRSTRETCHDIB, dib);
    ASSERT_GT(emfDib, 0);
    // The same two damages are applied to each format's bitmap header.
    for (const auto &[bytes, header] : {std::pair{emfBytes, emfHeader}, std::pair{wmfBytes, wmfHeader}}) {
        QByteArray tall = bytes;
        putLe32(tall, header + offsetof(U_BITMAPINFOHEADER, biHeight),
                1000); // 16 bytes hold 2 rows, not 1000
        expectRefused(tall, "rows beyond the bits", "damaged");
        QByteArray huge = bytes;
        // 60000 x 60000 is 3.6 billion pixels. The expected message is left open because each
        // format refuses it at a different stage.
        putLe32(huge, header + offsetof(U_BITMAPINFOHEADER, biWidth), 60000);
        putLe32(huge, header + offsetof(U_BITMAPINFOHEADER, biHeight), 60000);
        // libuemf already refuses this EMF record (its first row does not fit); WMF reaches our budget.
        expectRefused(huge, "beyond the pixel budget");
    }
}

// Checks that header values giving an absurd size, no area or a bad structure are refused with a
// suitable message.
TEST_F(MetafileTest, NonsenseHeadersAreRefusedBeforeAnythingIsDrawn)
{
    const QByteArray emfBytes = emf([](EmfBuilder &b) { b.add(U_EMRRECTANGLE_set(rectl(10, 10, 50, 40))); });
    const QByteArray wmfBytes = wmf([](WmfBuilder &b) {
        b.add(U_WMRRECTANGLE_set(U_RECT16{10, 10, 50, 40}));
    });
    // Offsets of the EMF frame and the WMF placeable box, both built from four consecutive fields.
    // Offset +8 in the frame and +4 in the box is the right edge; the next field is the bottom.
    const qsizetype frame = offsetof(U_EMRHEADER, rclFrame);
    const qsizetype box = offsetof(U_WMRPLACEABLE, Dst);
    const struct
    {
        const char *what;
        QByteArray bytes;
        std::function<void(QByteArray &)> damage;
        const char *saying;
    } cases[] = {
        {"EMF frame of 60000 x 60000 pixels", emfBytes,
         [&](QByteArray &b) {
             // 1,500,000 hundredths of a millimetre is 15,000 mm. At 4 pixels per millimetre that
             // gives 60000 pixels per side.
             putLe32(b, frame + 8, 1'500'000); // hundredths of a millimetre, at 4 pixels per millimetre
             putLe32(b, frame + 12, 1'500'000);
         },
         "60000 x 60000"},
        {"EMF frame without area", emfBytes, [&](QByteArray &b) { putLe32(b, frame + 8, 0); }, "no pixels"},
        {"EMF header counting no records", emfBytes,
         [&](QByteArray &b) { putLe32(b, offsetof(U_EMRHEADER, nRecords), 0); }, "damaged"},
        {"EMF header without signature", emfBytes,
         [&](QByteArray &b) { putLe32(b, offsetof(U_EMRHEADER, dSignature), 0x464D4521); }, nullptr},
        {"WMF box of 60000 x 60000 pixels", wmfBytes,
         [&](QByteArray &b) {
             // 30000 units at 48 per inch is 625 inches, or 60000 pixels at 96 per inch.
             putLe16(b, box + 4, 30000); // right, bottom at one unit per inch...
             putLe16(b, box + 6, 30000);
             putLe16(b, offsetof(U_WMRPLACEABLE, Inch), 48); // ...shown at 96 pixels per inch
         },
         "60000 x 60000"},
        {"WMF box without area", wmfBytes, [&](QByteArray &b) { putLe16(b, box + 4, 0); }, "no pixels"},
        {"WMF without units per inch", wmfBytes,
         [&](QByteArray &b) { putLe16(b, offsetof(U_WMRPLACEABLE, Inch), 0); }, "damaged"},
        {"WMF header of the wrong size", wmfBytes,
         [&](QByteArray &b) { putLe16(b, U_SIZE_WMRPLACEABLE + offsetof(U_WMRHEADER, Size16w), 7); },
         "damaged"},
    };
    for (const auto &c : cases) {
        // Each case damages its own copy of the clean file.
        QByteArray bytes = c.bytes;
        c.damage(bytes);
        expectRefused(bytes, c.what, c.saying);
    }
}

// Checks that files with headers but no drawing records are refused.
TEST_F(MetafileTest, FilesWithoutRecordsAreRefused)
{
    // The header alone, as the writer makes it before any record is added.
    EmfBuilder emptyEmf(scratch("empty.emf"), 100, 50);
    QByteArray emfBytes = emptyEmf.finish();
    // Keeps the header and any records the builder wrote before the end record. The size and
    // record count are then rewritten to agree.
    emfBytes.truncate(emfRecordAt(emfBytes, U_EMR_EOF));
    putLe32(emfBytes, offsetof(U_EMRHEADER, nBytes), uint32_t(emfBytes.size()));
    putLe32(emfBytes, offsetof(U_EMRHEADER, nRecords), 0);
    expectRefused(emfBytes, "EMF header alone");

    WmfBuilder emptyWmf(scratch("empty.wmf"), 100, 50);
    QByteArray wmfBytes = emptyWmf.finish();
    // Only the placeable and standard headers remain, with `Sizew` set to the header's own length
    // in words.
    wmfBytes.truncate(U_SIZE_WMRPLACEABLE + U_SIZE_WMRHEADER);
    putLe16(wmfBytes, U_SIZE_WMRPLACEABLE + offsetof(U_WMRHEADER, Sizew), U_SIZE_WMRHEADER / 2);
    expectRefused(wmfBytes, "WMF header alone", "incomplete");

    WmfBuilder plain(scratch("plain.wmf"), 0, 0, false);
    // Without a placeable header or a window extent there is nothing to size the picture by.
    expectRefused(plain.finish(), "WMF with neither placeable header nor window", "no size");
}

// Every cut and many flipped bytes after the header: each gives a picture or a message naming the
// file, never a crash (the suite also runs under AddressSanitizer).
TEST_F(MetafileTest, DamagedBytesNeverBreakTheReaders)
{
    // A richer file for each format, with save, clip, polygons, a bitmap and text, so that random
    // damage reaches many record decoders.
    const QuadBitmap dib;
    const U_POINT16 squares[] = {point16(5, 5),   point16(25, 5),  point16(25, 25), point16(5, 25),
                                 point16(60, 20), point16(80, 20), point16(80, 40), point16(60, 40)};
    const uint32_t counts[] = {4, 4};
    const QByteArray emfBytes = emf([&](EmfBuilder &b) {
        b.add(U_EMRSAVEDC_set())
            .add(U_EMRINTERSECTCLIPRECT_set(rectl(0, 0, 90, 45)))
            .add(U_EMRPOLYPOLYGON16_set(rectl(5, 5, 80, 40), 2, counts, 8, squares))
            .add(U_EMRSTRETCHDIBITS_set(rectl(0, 0, 9, 9), pointl(0, 0), pointl(10, 10), pointl(0, 0),
                                        pointl(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, dib.info, 16,
                                        const_cast<char *>(dib.pixels)))
            .add(U_EMRRESTOREDC_set(-1));
        b.font(-12).text(5, 5, "Ab", -12);
    });
    char text[] = "Ab";
    const U_POINT16 triangle[] = {point16(10, 5), point16(90, 5), point16(50, 45)};
    const QByteArray wmfBytes = wmf([&](WmfBuilder &b) {
        b.add(U_WMRSAVEDC_set())
            .add(U_WMRPOLYGON_set(3, triangle))
            .add(U_WMRSTRETCHDIB_set(point16(0, 0), point16(10, 10), point16(0, 0), point16(2, 2),
                                     U_DIB_RGB_COLORS, U_SRCCOPY, dib.info, 16, dib.pixels))
            .add(U_WMRRESTOREDC_set(-1));
        b.font(-12).add(U_WMRTEXTOUT_set(point16(5, 5), text));
    });
    const QString name = QStringLiteral("fuzzed.pic");
    // A read passes either when it decodes or when it fails with a message that names the file.
    auto survives = [&](const QByteArray &bytes) {
        const Result<Picture> r = readPictureData(bytes, name);
        return r.isOk() || r.message().startsWith(name + QLatin1String(": "));
    };
    std::mt19937 random(20240611);
    for (const auto &[full, headerBytes] :
         {std::pair{emfBytes, qsizetype(sizeof(U_EMRHEADER))},
          std::pair{wmfBytes, qsizetype(U_SIZE_WMRPLACEABLE + U_SIZE_WMRHEADER)}}) {
        // Every prefix length from 0 to one byte short of the whole file.
        for (qsizetype keep = 0; keep < full.size(); ++keep)
            ASSERT_TRUE(survives(full.left(keep))) << "cut to " << keep;
        // The header's own nonsense has its own test; here the records are damaged.
        std::uniform_int_distribution<qsizetype> at(headerBytes, full.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int round = 0; round < 1500; ++round) {
            QByteArray bytes = full;
            // Rounds flip 1, 2, 3 and 4 bytes in turn, each to a random value. This runs for 1500
            // rounds per format.
            for (int flips = 1 + round % 4; flips > 0; --flips)
                bytes[at(random)] = char(value(random));
            ASSERT_TRUE(survives(bytes)) << "round " << round;
        }
    }
}

} // namespace
} // namespace tg::raster
