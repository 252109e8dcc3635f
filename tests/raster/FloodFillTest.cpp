#include "raster/FloodFill.h"

#include "RasterTestSupport.h"

#include <climits>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace tg::raster {
namespace {

using namespace support;

/// Breadth-first border fill over the four neighbours, the obvious way.
void referenceFill(Picture &p, int x0, int y0, Rgb border, Rgb brush)
{
    if (!p.contains(x0, y0) || p.pixel(x0, y0) == border)
        return;
    std::vector<char> seen(size_t(p.width()) * p.height(), 0);
    std::deque<std::pair<int, int>> queue{{x0, y0}};
    seen[size_t(y0) * p.width() + x0] = 1;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        p.setPixel(x, y, brush);
        for (const auto &[nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
            if (!p.contains(nx, ny) || p.pixel(nx, ny) == border || seen[size_t(ny) * p.width() + nx])
                continue;
            seen[size_t(ny) * p.width() + nx] = 1;
            queue.push_back({nx, ny});
        }
    }
}

/// A black box outline [left, right) x [top, bottom) on white.
Picture boxed(int w, int h, int left, int top, int right, int bottom)
{
    Picture p(w, h);
    for (int x = left; x < right; ++x) {
        p.setPixel(x, top, kBlack);
        p.setPixel(x, bottom - 1, kBlack);
    }
    for (int y = top; y < bottom; ++y) {
        p.setPixel(left, y, kBlack);
        p.setPixel(right - 1, y, kBlack);
    }
    return p;
}

TEST(BorderFill, MatchesABreadthFirstFillOnRandomMazes)
{
    std::mt19937 rng(5);
    const Rgb palette[] = {kWhite, kBlue, kGreen, kYellow};
    for (int i = 0; i < 60; ++i) {
        Picture maze(37, 23);
        std::bernoulli_distribution wall(0.38);
        std::uniform_int_distribution<int> colour(0, 3), sx(0, 36), sy(0, 22);
        for (int y = 0; y < maze.height(); ++y)
            for (int x = 0; x < maze.width(); ++x)
                maze.setPixel(x, y, wall(rng) ? kBlack : palette[colour(rng)]);
        // The brush is one of the colours already in the maze, so the fill has to spread
        // through pixels that already have it; every third case fills with the border colour.
        const Rgb brush = i % 3 == 2 ? kBlack : kBlue;
        const int x = sx(rng), y = sy(rng);
        Picture want = maze;
        referenceFill(want, x, y, kBlack, brush);
        borderFill(maze, x, y, kBlack, brush);
        ASSERT_EQ(maze, want) << "maze " << i << " seed " << where(x, y);
    }
}

// Regions of every size on mazes larger than the window a finder first searches, seeds anywhere
// (near the sides too, on walls, off the picture): the finder gives the runs the fill paints, in
// the same order, and one finder serves many searches.
TEST(RegionFinder, FindsTheRunsTheFillPaintsWithoutPainting)
{
    RegionFinder finder;
    // Corridors that leave the seed's neighbourhood one way each, with a side branch at the far end.
    for (const auto &[dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        Picture corridors(400, 400, kBlack);
        int x = 200, y = 200;
        for (int step = 0; step < 150; ++step, x += dx, y += dy)
            corridors.setPixel(x, y, kWhite);
        for (int step = 0; step < 5; ++step)
            corridors.setPixel(x + dy * step, y + dx * step, kWhite);
        std::vector<Span> found, painted;
        finder.find(corridors, 200, 200, kBlack, found);
        borderFill(corridors, 200, 200, kBlack, kGreen, painted);
        ASSERT_EQ(found, painted) << "corridor " << dx << "," << dy;
        ASSERT_EQ(found.size(), dx == 0 ? 151u : 5u);
    }
    std::mt19937 rng(9);
    for (const double walls : {0.05, 0.3, 0.45, 0.6}) {
        Picture maze(300, 260);
        std::bernoulli_distribution wall(walls);
        for (int y = 0; y < maze.height(); ++y)
            for (int x = 0; x < maze.width(); ++x)
                maze.setPixel(x, y, wall(rng) ? kBlack : (x + y) % 7 == 0 ? kBlue : kWhite);
        const Picture before = maze;
        std::uniform_int_distribution<int> sx(-2, 301), sy(-2, 261);
        for (int i = 0; i < 40; ++i) {
            const int x = sx(rng), y = sy(rng);
            std::vector<Span> found, painted;
            finder.find(std::as_const(maze), x, y, kBlack, found);
            ASSERT_EQ(maze, before);
            Picture filled = maze;
            borderFill(filled, x, y, kBlack, kGreen, painted);
            ASSERT_EQ(found, painted) << "walls " << walls << " seed " << where(x, y);
        }
    }
}

// The border bits of a picture, as the colour matching keeps them.
std::vector<uint64_t> bitsOf(const Picture &p, Rgb border, BorderBits &bits)
{
    const size_t words = (size_t(p.width()) + 63) / 64;
    std::vector<uint64_t> store(words * size_t(p.height()), 0);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.pixel(x, y) == border)
                store[size_t(y) * words + size_t(x) / 64] |= uint64_t(1) << (x % 64);
    bits = {store.data(), words, p.width(), p.height()};
    return store;
}

// The search on border bits gives the runs the search on the picture gives, in the same order: on
// widths that end inside a word and on whole words, regions that leave the first window each way or
// wrap around it, seeds on walls, on the sides and off the picture.
TEST(RegionFinder, FindsTheSameRunsFromTheBorderBits)
{
    RegionFinder onPicture, onBits;
    std::mt19937 rng(17);
    struct Case
    {
        int width, height;
        double walls;
    };
    for (const Case c : {Case{300, 260, 0.3}, Case{300, 260, 0.45}, Case{256, 200, 0.05}, Case{65, 300, 0.4},
                         Case{1, 90, 0.2}, Case{130, 1, 0.1}, Case{64, 64, 0.5}, Case{700, 150, 0.6}}) {
        Picture maze(c.width, c.height);
        std::bernoulli_distribution wall(c.walls);
        for (int y = 0; y < maze.height(); ++y)
            for (int x = 0; x < maze.width(); ++x)
                maze.setPixel(x, y, wall(rng) ? kBlack : (x * y) % 5 == 0 ? kRed : kWhite);
        BorderBits bits;
        const std::vector<uint64_t> store = bitsOf(maze, kBlack, bits);
        std::uniform_int_distribution<int> sx(-2, c.width + 1), sy(-2, c.height + 1);
        for (int i = 0; i < 60; ++i) {
            const int x = i == 0 ? 0 : i == 1 ? c.width - 1 : sx(rng), y = i < 2 ? c.height - 1 : sy(rng);
            std::vector<Span> want, found;
            onPicture.find(maze, x, y, kBlack, want);
            onBits.find(bits, x, y, found);
            ASSERT_EQ(found, want) << c.width << " x " << c.height << " walls " << c.walls << " seed "
                                   << where(x, y);
        }
    }
    // Rings and spirals around the seed, wider than the first window, at every offset within a word.
    for (int offset = 0; offset < 64; offset += 9) {
        Picture rings(400, 300, kWhite);
        for (int r = 5; r < 140; r += 6)
            for (int a = 0; a < 3600; ++a) {
                const double t = a * 3.14159265358979 / 1800;
                const int x = 200 + offset + int(std::lround(r * std::cos(t)));
                const int y = 150 + int(std::lround((r + a / 1200.0) * std::sin(t)));
                if (rings.contains(x, y) && (a / 40) % 23 != 0)
                    rings.setPixel(x, y, kBlack);
            }
        BorderBits bits;
        const std::vector<uint64_t> store = bitsOf(rings, kBlack, bits);
        for (const auto &[x, y] : {std::pair{200 + offset, 150}, {200 + offset + 8, 150}, {3, 3}, {399, 299}}) {
            std::vector<Span> want, found;
            onPicture.find(rings, x, y, kBlack, want);
            onBits.find(bits, x, y, found);
            ASSERT_EQ(found, want) << "rings at " << offset << " seed " << where(x, y);
        }
    }
}

TEST(BorderFill, SeedOnTheBorderOrOffThePictureChangesNothing)
{
    const Picture original = boxed(12, 10, 2, 2, 9, 8);
    const QPoint seeds[] = {{2, 2}, {8, 5}, {-1, 5}, {12, 5}, {5, -1}, {5, 10}, {INT_MIN, INT_MAX}};
    for (const QPoint s : seeds) {
        SCOPED_TRACE(where(s.x(), s.y()));
        Picture p = original;
        borderFill(p, s.x(), s.y(), kBlack, kRed);
        EXPECT_EQ(p, original);
    }
}

TEST(BorderFill, StopsAtTheBorderAndSpreadsThroughOtherColours)
{
    Picture p = boxed(20, 12, 2, 2, 14, 10); // inside: [3, 13) x [3, 9)
    p.setPixel(6, 5, kRed);
    p.setPixel(7, 5, kGreen);
    borderFill(p, 4, 4, kBlack, kWhite); // the region's own colour: must still finish
    EXPECT_EQ(count(p, kWhite), 20 * 12 - (12 + 12 + 6 + 6));
    borderFill(p, 4, 4, kBlack, kYellow);
    EXPECT_EQ(count(p, kYellow), 10 * 6);
    EXPECT_EQ(count(p, kWhite), 20 * 12 - 12 * 8);
}

TEST(BorderFill, FillStillSpreadsAfterManyEarlierFills)
{
    // Fault guarded: visit marks left from an earlier fill looking current, so a region filled
    // once before is skipped the next time, here or on a picture of another size.
    Picture p(3, 1);
    const auto reset = [&] {
        p.fill(kWhite);
        p.setPixel(1, 0, kBlack);
    };
    reset();
    borderFill(p, 0, 0, kBlack, kRed);
    for (int i = 0; i < 3; ++i) {
        reset();
        borderFill(p, 2, 0, kBlack, kRed);
    }
    Picture other(5, 7);
    borderFill(other, 0, 0, kBlack, kGreen);
    reset();
    borderFill(p, 0, 0, kBlack, kRed);
    EXPECT_EQ(p.pixel(0, 0), kRed);
    EXPECT_EQ(p.pixel(2, 0), kWhite);
    borderFill(other, 4, 6, kBlack, kRed);
    EXPECT_EQ(count(other, kRed), 5 * 7);
}

TEST(BorderFill, Fills7000SquarePictureAndASerpentineWithoutOverflowing)
{
    const int n = 7000;
    Picture p(n, n);
    borderFill(p, n / 2, n / 2, kBlack, kRed);
    EXPECT_EQ(count(p, kRed), n * n);

    // Walls in every other column, open alternately at the bottom and the top: one corridor
    // that winds through the whole picture.
    p.fill(kWhite);
    int walls = 0;
    for (int x = 1; x < n; x += 2) {
        const int gap = (x / 2) % 2 == 0 ? n - 1 : 0;
        for (int y = 0; y < n; ++y) {
            if (y != gap) {
                p.setPixel(x, y, kBlack);
                ++walls;
            }
        }
    }
    borderFill(p, 0, 0, kBlack, kBlue);
    EXPECT_EQ(count(p, kBlue), n * n - walls);
    EXPECT_EQ(p.pixel(n - 2, 0), kBlue);
}

} // namespace
} // namespace tg::raster
