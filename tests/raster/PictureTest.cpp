#include "raster/Picture.h"

#include "raster/PageReuse.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tg::raster {
namespace {

Picture numbered(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x), uint8_t(y), uint8_t(x + y)});
    return p;
}

// Copies share their pixels until one is written. Fault guarded: a write through one copy showing
// in the other (the source kept beside the loaded picture, a result shown while the next run paints).
TEST(Picture, CopiesShareUntilOneOfThemIsWritten)
{
    const Picture original = numbered(6, 4);
    const struct
    {
        const char *what;
        void (*write)(Picture &);
    } writes[] = {
        {"setPixel", [](Picture &p) { p.setPixel(1, 1, kBlack); }},
        {"row", [](Picture &p) { p.row(3)[0] = 200; }},
        {"fill", [](Picture &p) { p.fill(Rgb{1, 2, 3}); }},
        {"reset", [](Picture &p) { p.reset(2, 2, Rgb{9, 9, 9}); }},
        {"allocate", [](Picture &p) { p.allocate(6, 4); }},
        {"cropInPlace", [](Picture &p) { p.cropInPlace(1, 1, 4, 3); }},
        {"asImage", [](Picture &p) { p.asImage().fill(Qt::red); }},
    };
    for (const auto &w : writes) {
        SCOPED_TRACE(w.what);
        Picture copy = original;
        Picture again;
        again = copy;
        EXPECT_TRUE(copy.sharesPixelsWith(original));
        EXPECT_TRUE(again.sharesPixelsWith(original));
        w.write(copy);
        EXPECT_FALSE(copy.sharesPixelsWith(original));
        EXPECT_EQ(original, numbered(6, 4));
        EXPECT_EQ(again, numbered(6, 4));
    }
    // A crop of a shared picture keeps the right pixels.
    Picture cropped = original;
    cropped.cropInPlace(2, 1, 5, 4);
    ASSERT_EQ(cropped.width(), 3);
    ASSERT_EQ(cropped.height(), 3);
    EXPECT_EQ(cropped.pixel(0, 0), (Rgb{2, 1, 3}));
    EXPECT_EQ(cropped.pixel(2, 2), (Rgb{4, 3, 7}));
}

// A poster is cropped in place in bands on all cores; each band's rows move to places where the band
// above may still have rows to read. Fault guarded: a band overwriting the last rows of the band above
// before they moved.
TEST(Picture, CropInPlaceKeepsThePixelsACopyKeeps)
{
    const auto scrambled = [](int w, int h) {
        Picture p(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
                p.setPixel(x, y, Rgb{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
            }
        return p;
    };
    const struct
    {
        int width, height, left, top, right, bottom;
    } crops[] = {
        {700, 600, 0, 0, 699, 599},       // the last column and row, as after a run
        {700, 600, 3, 5, 690, 598},       // a little off every side
        {300, 1800, 0, 0, 299, 1799},     // taller than wide: several rows of the band above at risk
        {2500, 2000, 0, 0, 2499, 1999},   // large enough for the bands to run at once
        {2000, 600, 1000, 10, 1010, 590}, // a narrow strip of a wide picture
        {700, 600, 0, 0, 700, 600},       // nothing cut
        {700, 600, 0, 100, 700, 500},     // whole rows only
        {700, 600, 5, 0, 5, 600},         // nothing left across
    };
    for (const auto &c : crops) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.left << "," << c.top
                                        << " " << c.right << "," << c.bottom);
        const Picture whole = scrambled(c.width, c.height);
        Picture cropped = scrambled(c.width, c.height);
        cropped.cropInPlace(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(cropped, whole.copy(c.left, c.top, c.right, c.bottom));
    }
}

// A freed picture's pages can go to the next picture of about its size. The pixels of a picture made by
// allocate() are left as they come, so they show whose pages it got: the kept picture's, or fresh
// ones from the system (zero). Fault guarded: pages kept for ever (a run holding a whole picture more
// than it needs) or handed to a picture they do not fit.
TEST(Picture, KeptPagesGoToThePictureOfAboutTheirSize)
{
    const auto pattern = [](int w, int h) {
        Picture p(w, h);
        for (int y = 0; y < h; ++y)
            std::fill_n(p.row(y), p.rowBytes(), uint8_t(0x5A));
        return p;
    };
    const auto bytesSet = [](const Picture &p) {
        size_t set = 0;
        for (int y = 0; y < p.height(); ++y)
            set += size_t(std::count(p.row(y), p.row(y) + p.rowBytes(), uint8_t(0x5A)));
        return set;
    };
    const size_t kept = size_t(2000) * 2000 * 3;

    keepPagesForNext(pattern(2000, 2000));
    Picture small;
    small.allocate(1000, 1000); // too small to matter: the pages wait
    Picture same;
    same.allocate(2000, 2000);
    EXPECT_EQ(bytesSet(same), kept);

    keepPagesForNext(std::move(same));
    Picture larger;
    larger.allocate(2000, 2200); // a tenth more: the kept pages and fresh ones after them
    EXPECT_EQ(bytesSet(larger), kept);

    keepPagesForNext(std::move(larger));
    Picture much;
    much.allocate(3000, 3000); // far larger: the kept pages go back first
    EXPECT_EQ(bytesSet(much), 0u);
    Picture after;
    after.allocate(2000, 2000);
    EXPECT_EQ(bytesSet(after), 0u);

    keepPagesForNext(std::move(after));
    keepPagesForNext(pattern(2000, 2000)); // the newer ones are kept
    releaseKeptPages();
    Picture released;
    released.allocate(2000, 2000);
    EXPECT_EQ(bytesSet(released), 0u);

    // A picture whose pixels are shared is only let go of: its pages stay with the other one.
    const Picture original = pattern(2000, 2000);
    Picture copy = original;
    keepPagesForNext(std::move(copy));
    Picture next;
    next.allocate(2000, 2000);
    EXPECT_EQ(bytesSet(next), 0u);
    EXPECT_EQ(bytesSet(original), kept);
}

TEST(Picture, EqualityComparesSizesAndPixels)
{
    const Picture a = numbered(5, 3);
    Picture b = numbered(5, 3);
    EXPECT_EQ(a, b);
    b.setPixel(4, 2, kWhite);
    EXPECT_NE(a, b);
    EXPECT_NE(numbered(5, 3), numbered(3, 5));
    EXPECT_EQ(Picture(), Picture());
    EXPECT_NE(Picture(), a);
}

} // namespace
} // namespace tg::raster
