#include "geometry/DeferredFills.h"

#include "raster/Canvas.h"

#include <gtest/gtest.h>
#include <random>

namespace tg::test {
namespace {

using raster::Canvas;
using raster::Picture;
using raster::Rgb;

struct Line
{
    QPoint a, b;
};

struct Step
{
    std::vector<Line> lines;
    QPoint seed;
    Rgb colour;
};

// Random steps on a small picture: short lines that gradually cut it into
// regions, seeds anywhere (also off the picture and on lines).
std::vector<Step> randomSteps(std::mt19937 &random, int w, int h, int count, int blackOneIn = 0)
{
    std::uniform_int_distribution<int> black(1, std::max(1, blackOneIn));
    std::uniform_int_distribution<int> x(-3, w + 2), y(-3, h + 2), len(-12, 12), lines(0, 3), c(1, 255);
    std::vector<Step> steps;
    steps.resize(size_t(count));
    for (Step &s : steps) {
        for (int k = lines(random); k > 0; --k) {
            const QPoint a(x(random), y(random));
            s.lines.push_back({a, a + QPoint(len(random), len(random))});
        }
        s.seed = QPoint(x(random), y(random));
        s.colour = Rgb{uint8_t(c(random)), uint8_t(c(random)), uint8_t(c(random))};
        if (blackOneIn > 0 && black(random) == 1)
            s.colour = raster::kBlack; // the dark pattern scheme can draw pure black
    }
    return steps;
}

QRect span(const Step &s, int pen)
{
    QRect r;
    for (const Line &l : s.lines)
        r = r.united(QRect(l.a, l.a)).united(QRect(l.b, l.b));
    return r.adjusted(-pen, -pen, pen, pen);
}

// The fills one by one, as a generator that does not defer them.
Picture directly(const std::vector<Step> &steps, size_t count, int w, int h, int pen)
{
    Picture p(w, h);
    Canvas canvas(p);
    canvas.setPen(raster::kBlack, pen);
    for (size_t k = 0; k < count; ++k) {
        for (const Line &l : steps[k].lines)
            canvas.line(l.a.x(), l.a.y(), l.b.x(), l.b.y());
        canvas.setBrush(steps[k].colour);
        canvas.floodFill(steps[k].seed.x(), steps[k].seed.y(), raster::kBlack);
    }
    return p;
}

Picture deferred(const std::vector<Step> &steps, size_t count, int w, int h, int pen)
{
    Picture p(w, h);
    Canvas canvas(p);
    canvas.setPen(raster::kBlack, pen);
    geometry::DeferredFills fills(p);
    for (size_t k = 0; k < count; ++k) {
        fills.beginStep(span(steps[k], pen));
        for (const Line &l : steps[k].lines)
            canvas.line(l.a.x(), l.a.y(), l.b.x(), l.b.y());
        fills.endStep(steps[k].seed.x(), steps[k].seed.y(), steps[k].colour);
    }
    fills.finish();
    return p;
}

TEST(DeferredFillsTest, GivesThePictureOfTheFillsDoneOneByOne)
{
    // blackOneIn: how often a fill colour is pure black, which walls off the fills after it.
    struct Case
    {
        int w, h, steps, pen, blackOneIn;
    };
    const Case cases[] = {{24, 16, 40, 1, 0},  {40, 30, 120, 1, 0}, {33, 21, 80, 3, 0},  {8, 6, 30, 1, 0},
                          {64, 32, 300, 2, 0}, {24, 16, 40, 1, 5},  {40, 30, 120, 2, 20}};
    std::mt19937 random(7);
    for (const Case &c : cases)
        for (int round = 0; round < 20; ++round) {
            const std::vector<Step> steps = randomSteps(random, c.w, c.h, c.steps, c.blackOneIn);
            // Also stopping part way, as an abort does.
            for (size_t count : {size_t(c.steps), size_t(c.steps / 3)}) {
                const Picture want = directly(steps, count, c.w, c.h, c.pen);
                const Picture got = deferred(steps, count, c.w, c.h, c.pen);
                ASSERT_EQ(want.width(), got.width());
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x)
                        ASSERT_EQ(want.pixel(x, y), got.pixel(x, y))
                            << c.w << "x" << c.h << " round " << round << " steps " << count << " at " << x
                            << "," << y;
            }
        }
}

TEST(DeferredFillsTest, LinesAlreadyThereBoundEveryFillAndFinishCanBeRepeated)
{
    Picture p(20, 10);
    Canvas canvas(p);
    canvas.line(10, 0, 10, 10); // drawn before any step: splits the picture in two
    geometry::DeferredFills fills(p);
    fills.beginStep(QRect());
    fills.endStep(2, 2, Rgb{1, 2, 3});
    fills.finish();
    fills.finish(); // nothing recorded any more: changes nothing
    EXPECT_EQ(p.pixel(0, 9), (Rgb{1, 2, 3}));
    EXPECT_EQ(p.pixel(10, 5), raster::kBlack);
    EXPECT_EQ(p.pixel(11, 0), raster::kWhite);
    fills.beginStep(QRect());
    fills.endStep(15, 5, Rgb{9, 9, 9});
    fills.finish();
    EXPECT_EQ(p.pixel(19, 9), (Rgb{9, 9, 9}));
    EXPECT_EQ(p.pixel(9, 9), (Rgb{1, 2, 3}));
}

} // namespace
} // namespace tg::test
