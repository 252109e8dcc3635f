/*
 * Checks the Canvas drawing calls by drawing into a small Picture and comparing the pixels with
 * independent references or with geometric properties the result must have. Lines are compared
 * with a textbook error-term loop (referenceLine) and wide lines with a distance-to-segment test
 * (referenceWideLine). Connectivity is checked by counting 8-connected groups (components8), and
 * border fills started outside a shape check that outlines leave no gaps. Random cases use
 * fixed-seed generators, so every run draws the same shapes. The tests expect an untouched pixel
 * of a new Picture to read as kWhite.
 */
#include "raster/Canvas.h"

#include "RasterTestSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace tg::raster {
namespace {

using namespace support;

/// The textbook error-term loop, written independently of the canvas.
void referenceLine(Picture &p, int x1, int y1, int x2, int y2, Rgb c)
{
    // dx and dy are the absolute spans, and sx and sy are the ±1 steps toward the end point.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
    // Clipping is done per pixel, so a line that starts off the picture still walks through its
    // off-picture pixels. The visible part is therefore the same pixels the unclipped line would
    // set, and the canvas must clip without changing which pixels it picks.
    const auto plot = [&](int x, int y) {
        if (p.contains(x, y))
            p.setPixel(x, y, c);
    };
    // x is the major axis when dx >= dy, so exact diagonals are drawn by this branch, with one
    // pixel per column.
    if (dx >= dy) {
        // d is twice the error term. Tracing (0,0) to (4,1): d = -2, then 0, then 2, which steps y
        // and gives -4, then -2. The pixels are (0,0), (1,0), (2,0), (3,1); the end point (4,1) is
        // never plotted.
        int d = 2 * dy - dx, y = y1;
        // The loop runs dx times, so the end pixel is left out and a zero-length line plots
        // nothing.
        for (int i = 0, x = x1; i < dx; ++i, x += sx) {
            plot(x, y);
            // The test is strict, so at d == 0 the minor axis does not step yet. Making it d >= 0
            // would shift pixels on many slopes and break the comparisons that use this function.
            if (d > 0) {
                y += sy;
                d -= 2 * dx;
            }
            d += 2 * dy;
        }
    } else {
        // This is the steep case: the same loop with the roles of x and y swapped, stepping once
        // per row.
        int d = 2 * dx - dy, x = x1;
        for (int i = 0, y = y1; i < dy; ++i, y += sy) {
            plot(x, y);
            if (d > 0) {
                x += sx;
                d -= 2 * dy;
            }
            d += 2 * dx;
        }
    }
}

/// Every pixel whose centre is within width / 2 of the segment; for even widths the segment
/// runs along the end pixels' top-left corners (pixel centres sit half a pixel off it).
void referenceWideLine(Picture &p, int x1, int y1, int x2, int y2, Rgb c, int width)
{
    // For even widths every pixel is shifted by half a pixel (o = 0.5), so the segment lies on
    // corners between pixels and an even number of rows or columns fall within r. For width 2 on
    // row 0, rows -1 and 0 are covered; for width 3 (o = 0), rows -1, 0 and 1 are.
    const double o = width % 2 == 0 ? 0.5 : 0.0, r = width / 2.0;
    // len2 is the squared segment length; it is zero for a dot.
    const double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const double vx = x + o - x1, vy = y + o - y1;
            // t is the projection of the pixel onto the segment, clamped to [0, 1] so the ends get
            // round caps. A zero-length segment uses t = 0, so it measures the distance to the
            // point itself and gives a round dot.
            const double t = len2 == 0 ? 0 : std::clamp((vx * dx + vy * dy) / len2, 0.0, 1.0);
            const double ex = vx - t * dx, ey = vy - t * dy;
            // The 1e-9 slack keeps pixels lying exactly at distance r despite floating-point
            // rounding. Width 2 on a horizontal segment puts centres at 0.5 and 1.5 from it; only
            // the first is kept.
            if (ex * ex + ey * ey <= r * r + 1e-9)
                p.setPixel(x, y, c);
        }
    }
}

/// Number of 8-connected groups of pixels of colour c.
int components8(const Picture &p, Rgb c)
{
    // The flags are indexed row-major as y * width + x, computed in size_t.
    std::vector<char> seen(size_t(p.width()) * p.height(), 0);
    int groups = 0;
    for (int y0 = 0; y0 < p.height(); ++y0) {
        for (int x0 = 0; x0 < p.width(); ++x0) {
            if (p.pixel(x0, y0) != c || seen[size_t(y0) * p.width() + x0])
                continue;
            // Each unvisited pixel of colour c starts a new group, which is then flooded with an
            // explicit stack rather than recursion.
            ++groups;
            std::vector<std::pair<int, int>> stack{{x0, y0}};
            // Pixels are marked when pushed, not when popped, so each pixel enters the stack at
            // most once.
            seen[size_t(y0) * p.width() + x0] = 1;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                // The nine offsets include (0, 0); that pixel is already marked, so it is skipped.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (p.contains(nx, ny) && p.pixel(nx, ny) == c &&
                            !seen[size_t(ny) * p.width() + nx]) {
                            seen[size_t(ny) * p.width() + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
        }
    }
    return groups;
}

// ---------------------------------------------------------------------------
// Lines

TEST(CanvasLine, SetsEveryPixelOfThePathButTheEnd)
{
    struct Case
    {
        int dx, dy;
    };
    // The cases cover all eight octants, both axes, the diagonals and one-pixel lines.
    const Case cases[] = {{7, 0},   {-7, 0}, {0, 7},   {0, -7}, {5, 5},  {-5, 5}, {5, -5},
                          {-5, -5}, {9, 4},  {-9, -4}, {4, 9},  {-4, 9}, {1, 0},  {0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
        Picture p(24, 24);
        Canvas canvas(p);
        canvas.setPen(kRed);
        canvas.moveTo(12, 12);
        canvas.lineTo(12 + c.dx, 12 + c.dy);
        // The pen ends on the end point even though that pixel is not drawn.
        EXPECT_EQ(canvas.penPos(), QPoint(12 + c.dx, 12 + c.dy));
        EXPECT_EQ(p.pixel(12, 12), kRed);
        EXPECT_EQ(p.pixel(12 + c.dx, 12 + c.dy), kWhite);
        // One pixel is drawn per step along the major axis, without the end; for (9, 4) that is 9
        // pixels.
        EXPECT_EQ(count(p, kRed), std::max(std::abs(c.dx), std::abs(c.dy)));
        // A single 8-connected group means no gaps along the line.
        EXPECT_EQ(components8(p, kRed), 1);
    }
}

TEST(CanvasLine, ZeroLengthLineSetsNothing)
{
    Picture p(8, 8);
    Canvas canvas(p);
    canvas.setPen(kRed);
    // Both a zero-length line and a polyline between two equal points must set no pixel.
    canvas.line(3, 3, 3, 3);
    canvas.setPenWidth(1);
    canvas.polyline({QPoint(5, 5), QPoint(5, 5)});
    EXPECT_EQ(count(p, kRed), 0);
}

TEST(CanvasLine, MatchesTheErrorTermLoopIncludingClipping)
{
    // The fixed seed makes every failing case repeat with the same endpoints.
    std::mt19937 rng(7);
    // Ends from -60 to 100 on a 40 x 30 picture put most lines partly or wholly off the picture,
    // so clipping is exercised.
    std::uniform_int_distribution<int> coord(-60, 100);
    // Ends anywhere, then ends both on the picture (no clipping at all), every direction.
    std::uniform_int_distribution<int> insideX(0, 39), insideY(0, 29);
    for (int i = 0; i < 800; ++i) {
        // The last 400 lines keep both ends on the picture.
        const bool inside = i >= 400;
        const int x1 = inside ? insideX(rng) : coord(rng), y1 = inside ? insideY(rng) : coord(rng);
        const int x2 = inside ? insideX(rng) : coord(rng), y2 = inside ? insideY(rng) : coord(rng);
        SCOPED_TRACE(std::to_string(x1) + "," + std::to_string(y1) + " -> " + std::to_string(x2) + "," +
                     std::to_string(y2));
        Picture got(40, 30), want(40, 30);
        Canvas canvas(got);
        canvas.setPen(kBlue);
        canvas.line(x1, y1, x2, y2);
        referenceLine(want, x1, y1, x2, y2, kBlue);
        ASSERT_EQ(got, want);
    }
}

TEST(CanvasLine, LinesFromFarAwayCrossThePictureWhereTheyShould)
{
    Picture p(30, 20);
    Canvas canvas(p);
    canvas.setPen(kRed);
    // A horizontal line whose ends lie far outside the picture must still cross every column of
    // row 5.
    canvas.line(-1000000000, 5, 1000000000, 5);
    // The spans here do not fit in an int, so the canvas must work out the crossing without
    // overflowing to land on (k, k).
    canvas.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); // through (k, k): slope exactly 1
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(p.pixel(x, 5), kRed) << where(x, 5);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(p.pixel(k, k), kRed) << where(k, k);
    // The two lines share pixel (5, 5), hence the minus one.
    EXPECT_EQ(count(p, kRed), 30 + 20 - 1);
}

TEST(CanvasWideLine, CoversThePixelsWithinHalfTheWidthOfTheSegment)
{
    std::mt19937 rng(11);
    // Widths start at 2, so the wide-line path is always taken; the ends still range off the
    // picture.
    std::uniform_int_distribution<int> coord(-15, 55), widths(2, 9);
    for (int i = 0; i < 150; ++i) {
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng), w = widths(rng);
        SCOPED_TRACE(std::to_string(x1) + "," + std::to_string(y1) + " -> " + std::to_string(x2) + "," +
                     std::to_string(y2) + " width " + std::to_string(w));
        Picture got(40, 30), want(40, 30);
        Canvas canvas(got);
        canvas.setPen(kGreen, w);
        canvas.line(x1, y1, x2, y2);
        referenceWideLine(want, x1, y1, x2, y2, kGreen, w);
        ASSERT_EQ(got, want);
    }
}

// A wide pen that does not move leaves a dot, and a fine curve is mostly steps of a pixel or two;
// one canvas changing pen widths between such strokes, at the edges and beyond them, must still give
// the pixels within half the width of the segment.
TEST(CanvasWideLine, DotsAndShortStepsOfEveryWidthAnywhere)
{
    // One canvas and one expected picture are kept over all 600 strokes. Pen changes between
    // strokes must not leave state behind, and later strokes overwrite earlier ones in the same
    // order in both pictures.
    Picture got(40, 30), want(40, 30);
    Canvas canvas(got);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(-40, 80), step(-3, 3);
    for (int i = 0; i < 600; ++i) {
        // Every width once, then runs of 60 strokes of one width, the way a curve is drawn.
        const int x = coord(rng), y = coord(rng), w = i < 69 ? i + 2 : 2 + (i / 60) % 7;
        // Dots have the same start and end; later strokes move at most 3 pixels each way.
        const int x2 = i < 69 ? x : x + step(rng), y2 = i < 69 ? y : y + step(rng);
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " -> " + std::to_string(x2) + "," +
                     std::to_string(y2) + " width " + std::to_string(w));
        // The colour is derived from i, wrapping in uint8_t, so overlapping strokes show which one
        // came last.
        const Rgb c{uint8_t(i), uint8_t(i * 7), uint8_t(i * 13)};
        canvas.setPen(c, w);
        canvas.line(x, y, x2, y2);
        referenceWideLine(want, x, y, x2, y2, c, w);
        ASSERT_EQ(got, want);
    }
}

// Lines drawn into a window of a larger drawing land on the pixels they have in the whole drawing;
// other shapes are not moved.
TEST(CanvasLineOrigin, WindowHoldsThePixelsOfTheWholeDrawing)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(-20, 120);
    std::vector<QPoint> points;
    for (int i = 0; i < 40; ++i)
        points.emplace_back(coord(rng), coord(rng));
    // The window starts at (23, 31) in the whole drawing.
    const QPoint origin(23, 31);
    // The same sequence of polyline, Bezier, moveTo/lineTo and a zero-length line is drawn on both
    // canvases, so only the line origin differs.
    const auto draw = [&](Canvas &c, int w) {
        c.setPen(kBlue, w);
        c.polyline(points);
        c.setPenColour(kRed);
        c.polyBezier(points);
        c.moveTo(points[0].x(), points[0].y());
        c.lineTo(points[7].x(), points[7].y());
        c.line(points[9].x(), points[9].y(), points[9].x(), points[9].y());
    };
    for (int w : {1, 2, 5}) {
        SCOPED_TRACE(w);
        Picture whole(100, 90), window(50, 40);
        Canvas all(whole), part(window);
        // Only the window canvas gets the origin; both canvases are given the same whole-drawing
        // coordinates.
        part.setLineOrigin(origin);
        draw(all, w);
        draw(part, w);
        // Cropping leaves the 50 x 40 region starting at the origin, the same size as the window.
        // Equality means each line pixel at (x, y) in the whole appears at (x - 23, y - 31) in the
        // window.
        whole.cropInPlace(origin.x(), origin.y(), origin.x() + 50, origin.y() + 40);
        EXPECT_EQ(window, whole);
    }
    // With origin (5, 5), fillRect from (0, 0) must still cover pixel (0, 0).
    Picture p(10, 10);
    Canvas c(p);
    c.setLineOrigin(QPoint(5, 5));
    c.setBrush(kRed);
    c.fillRect(0, 0, 2, 2);
    EXPECT_EQ(p.pixel(0, 0), kRed);
}

TEST(CanvasWideLine, HorizontalStrokeIsExactlyPenWidthRowsAndKeepsItsEnds)
{
    for (int w = 2; w <= 7; ++w) {
        SCOPED_TRACE(w);
        Picture p(40, 30);
        Canvas canvas(p);
        canvas.setPen(kRed, w);
        canvas.line(10, 15, 30, 15);
        int rows = 0;
        for (int y = 0; y < 30; ++y)
            rows += p.pixel(20, y) == kRed;
        EXPECT_EQ(rows, w);
        // A wide stroke covers its end pixel too, because of the round cap, unlike a one-pixel
        // line.
        EXPECT_EQ(p.pixel(10, 15), kRed);
        EXPECT_EQ(p.pixel(30, 15), kRed);
    }
}

TEST(CanvasWideLine, JoinedLinesLeaveNoGaps)
{
    // A closed zigzag with sharp turns drawn with a clear brush: a border fill started outside
    // must not get into any of its pockets, and every corner is covered.
    const std::vector<QPoint> path{{5, 5}, {40, 8}, {8, 14}, {44, 25}, {30, 3}, {6, 27}};
    for (int w = 2; w <= 5; ++w) {
        SCOPED_TRACE(w);
        Picture p(52, 34);
        Canvas canvas(p);
        canvas.setPen(kRed, w);
        canvas.setBrushClear();
        // With a clear brush, polygon draws only the closed outline, including the edge back to
        // the first point.
        canvas.polygon(path);
        for (const QPoint &c : path)
            EXPECT_EQ(p.pixel(c.x(), c.y()), kRed);
        const int before = count(p, kWhite);
        canvas.setBrush(kBlue);
        // The border fill from the top-right corner paints the outside blue up to the red outline.
        canvas.floodFill(51, 0, kRed);
        const int outside = count(p, kBlue);
        canvas.setBrush(kGreen);
        // (14, 9) lies in the pocket between the first two edges.
        canvas.floodFill(14, 9, kRed); // a pocket inside the first turn
        EXPECT_GT(count(p, kGreen), 0);
        // The pocket fill must stay in its pocket, which holds only if the red outline separates
        // it from the outside.
        EXPECT_EQ(count(p, kBlue), outside);
        // Some white must have been left unfilled, so the outside fill did not reach every pocket.
        EXPECT_LT(outside, before);
    }
}

TEST(CanvasWideLine, OddWidthStrokeContainsTheThinPathAndEachCornersNeighbours)
{
    // This is the same zigzag as above, drawn open this time.
    const std::vector<QPoint> path{{5, 5}, {40, 8}, {8, 14}, {44, 25}, {30, 3}, {6, 27}};
    for (const int w : {3, 5}) {
        SCOPED_TRACE(w);
        Picture wide(50, 32), thin(50, 32);
        Canvas wideCanvas(wide), thinCanvas(thin);
        wideCanvas.setPen(kRed, w);
        thinCanvas.setPen(kRed);
        wideCanvas.polyline(path);
        thinCanvas.polyline(path);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 50; ++x) {
                // Every pixel of the one-pixel path must also lie in the odd-width stroke.
                if (thin.pixel(x, y) == kRed) {
                    EXPECT_EQ(wide.pixel(x, y), kRed) << where(x, y);
                }
            }
        }
        // The four direct neighbours of each vertex, corners included, must be covered, since a
        // radius of at least 1.5 reaches them.
        for (const QPoint &c : path) {
            for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                EXPECT_EQ(wide.pixel(c.x() + d.x(), c.y() + d.y()), kRed) << where(c.x(), c.y());
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Rectangles

TEST(CanvasRectangle, OutlineIsTheBoxEdgesInsideIsTheBrush)
{
    struct Case
    {
        int x1, y1, x2, y2;
        bool clear;
    };
    // The cases cover swapped corners, thin and 2 x 2 boxes with no inside, a zero-width box that
    // draws nothing, boxes partly off the picture, a clear brush, and a box spanning the whole int
    // range.
    const Case cases[] = {
        {2, 3, 10, 8, false},  {10, 8, 2, 3, false}, // swapped corners
        {3, 3, 4, 9, false},   {3, 3, 5, 5, false},
        {5, 5, 5, 9, false}, // one column, 2 x 2, empty
        {-5, -5, 4, 4, false}, {28, 20, 50, 50, false},
        {2, 3, 10, 8, true},   {INT_MIN, INT_MIN, INT_MAX, INT_MAX, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + "," + std::to_string(c.x2) + "," +
                     std::to_string(c.y2) + (c.clear ? " clear" : ""));
        Picture p(32, 24);
        Canvas canvas(p);
        canvas.setPen(kRed);
        if (c.clear)
            canvas.setBrushClear();
        else
            canvas.setBrush(kBlue);
        canvas.rectangle(c.x1, c.y1, c.x2, c.y2);
        // The bounds are kept in long long so that r - 1 and b - 1 cannot overflow for INT_MAX.
        // The box is half-open: {2, 3, 10, 8} outlines columns 2 and 9 and rows 3 and 7, with blue
        // in columns 3..8 and rows 4..6.
        const long long l = std::min(c.x1, c.x2), r = std::max(c.x1, c.x2);
        const long long t = std::min(c.y1, c.y2), b = std::max(c.y1, c.y2);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x) {
                Rgb want = kWhite;
                if (x >= l && x < r && y >= t && y < b) {
                    if (x == l || x == r - 1 || y == t || y == b - 1)
                        want = kRed;
                    else if (!c.clear)
                        want = kBlue;
                }
                ASSERT_EQ(p.pixel(x, y), want) << where(x, y);
            }
        }
    }
}

TEST(CanvasRectangle, FillRectCoversTheHalfOpenBoxOnly)
{
    Picture p(16, 12);
    Canvas canvas(p);
    canvas.setBrush(kGreen);
    canvas.fillRect(9, 7, 3, 2); // swapped: [3, 9) x [2, 7)
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(p.pixel(x, y), (x >= 3 && x < 9 && y >= 2 && y < 7) ? kGreen : kWhite) << where(x, y);
}

// A pen of width 3 is centred on the outline, which is columns 5 and 19 here. The left side covers
// columns 4 to 6, the right side 18 to 20, and the brush starts at column 7.
TEST(CanvasRectangle, WidePenOutlineIsCentredOnTheEdges)
{
    Picture p(30, 30);
    Canvas canvas(p);
    canvas.setPen(kRed, 3);
    canvas.setBrush(kBlue);
    canvas.rectangle(5, 5, 20, 20);
    EXPECT_EQ(p.pixel(4, 10), kRed); // outside the box by one
    EXPECT_EQ(p.pixel(6, 10), kRed); // inside the box by one
    EXPECT_EQ(p.pixel(3, 10), kWhite);
    EXPECT_EQ(p.pixel(20, 10), kRed); // the right edge is column 19
    EXPECT_EQ(p.pixel(7, 10), kBlue);
    EXPECT_EQ(p.pixel(12, 12), kBlue);
}

// ---------------------------------------------------------------------------
// Ellipses

TEST(CanvasEllipse, IsAClosedSymmetricOutlineTouchingEveryEdgeOfItsBox)
{
    struct Case
    {
        int w, h, pen;
    };
    // The cases include 1 x 1 and 2 x 2 boxes, very flat and very tall ones, and two wide pens.
    const Case cases[] = {{1, 1, 1},  {2, 2, 1},   {3, 3, 1},   {2, 9, 1},  {9, 2, 1},   {5, 5, 1},
                          {10, 6, 1}, {17, 17, 1}, {40, 13, 1}, {3, 30, 1}, {33, 21, 3}, {24, 24, 2}};
    const int m = 4; // margin around the box
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " pen " + std::to_string(c.pen));
        // The margins are equal, so the picture centre is the box centre and mirror checks can use
        // the whole picture.
        Picture p(c.w + 2 * m, c.h + 2 * m);
        Canvas canvas(p);
        canvas.setPen(kRed, c.pen);
        canvas.setBrush(kBlue);
        // The box is half-open, covering columns m to m + w - 1.
        canvas.ellipse(m, m, m + c.w, m + c.h);

        bool left = false, right = false, top = false, bottom = false;
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x) {
                const Rgb px = p.pixel(x, y);
                // Only one-pixel pens are checked for staying inside the box and for mirror
                // symmetry; wider pens may reach past the box edges.
                if (c.pen == 1) {
                    EXPECT_TRUE(px == kWhite || (x >= m && x < m + c.w && y >= m && y < m + c.h))
                        << where(x, y);
                    EXPECT_EQ(px, p.pixel(p.width() - 1 - x, y)) << where(x, y);
                    EXPECT_EQ(px, p.pixel(x, p.height() - 1 - y)) << where(x, y);
                }
                // The outline must reach the first and last column and the first and last row of
                // the box.
                if (px == kRed) {
                    left |= x == m;
                    right |= x == m + c.w - 1;
                    top |= y == m;
                    bottom |= y == m + c.h - 1;
                }
            }
        }
        EXPECT_TRUE(left && right && top && bottom);
        // The outline must be a single 8-connected ring.
        EXPECT_EQ(components8(p, kRed), 1);

        // A border fill started outside must not get in.
        const int inside = count(p, kBlue);
        canvas.setBrush(kYellow);
        // The yellow fill runs from a corner up to the red outline. If the blue count is
        // unchanged, it did not get inside; if no white is left, every pixel outside the outline
        // was reached and the inside had no white gaps.
        canvas.floodFill(0, 0, kRed);
        EXPECT_EQ(count(p, kBlue), inside);
        EXPECT_EQ(count(p, kWhite), 0);
    }
}

TEST(CanvasEllipse, ClearBrushKeepsTheInsideAndACircleHasAboutItsArea)
{
    Picture p(50, 50);
    Canvas canvas(p);
    canvas.setPen(kRed);
    canvas.setBrushClear();
    // The box spans 4 to 44, so the circle has a diameter of 41 and a radius of 20.5.
    canvas.ellipse(4, 4, 45, 45); // diameter 41
    canvas.setBrush(kYellow);
    // The outside becomes yellow, leaving white only inside the outline.
    canvas.floodFill(0, 0, kRed);
    // Outline plus inside should come near pi * 20.5 * 20.5, about 1320 pixels, within 3%, which
    // is about 40 pixels.
    const int area = count(p, kRed) + count(p, kWhite);
    EXPECT_NEAR(area, M_PI * 20.5 * 20.5, 0.03 * M_PI * 20.5 * 20.5);
    // A clear brush leaves the centre untouched.
    EXPECT_EQ(p.pixel(24, 24), kWhite);
}

// ---------------------------------------------------------------------------
// Polygons and curves

TEST(CanvasPolygon, FillFollowsTheAlternateRule)
{
    // Pixel centres inside by the alternate rule, checked per pixel by counting edge crossings
    // left of it, away from the outline (which is drawn over the fill).
    std::mt19937 rng(3);
    // Random polygons have 3 to 8 vertices that may lie off the 40 x 40 picture and may cross
    // themselves.
    std::uniform_int_distribution<int> coord(-5, 45), sizes(3, 8);
    for (int i = 0; i < 60; ++i) {
        std::vector<QPoint> points(size_t(sizes(rng)));
        for (QPoint &q : points)
            q = QPoint(coord(rng), coord(rng));
        // The outline-only copy shows which pixels the outline covers; those are skipped in the
        // parity check.
        Picture filled(40, 40), outline(40, 40);
        Canvas a(filled), b(outline);
        a.setPen(kRed);
        a.setBrush(kBlue);
        a.polygon(points);
        b.setPen(kRed);
        b.setBrushClear();
        b.polygon(points);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (outline.pixel(x, y) == kRed) {
                    ASSERT_EQ(filled.pixel(x, y), kRed);
                    continue;
                }
                int crossings = 0;
                for (size_t k = 0; k < points.size(); ++k) {
                    const QPoint s = points[k], e = points[(k + 1) % points.size()];
                    // Horizontal edges are skipped, and each edge covers the half-open row range
                    // [min y, max y). A vertex shared by two edges is therefore counted once, and
                    // an apex is counted zero or two times.
                    if (s.y() == e.y() || y < std::min(s.y(), e.y()) || y >= std::max(s.y(), e.y()))
                        continue;
                    // crossing x <= pixel x, without division
                    const long long num = (long long)(y - s.y()) * (e.x() - s.x());
                    const long long den = e.y() - s.y();
                    crossings +=
                        den > 0 ? num <= (long long)(x - s.x()) * den : num >= (long long)(x - s.x()) * den;
                }
                // An odd number of crossings means the pixel is inside and must be blue.
                ASSERT_EQ(filled.pixel(x, y), crossings % 2 ? kBlue : kWhite)
                    << where(x, y) << " polygon " << i;
            }
        }
    }
}

TEST(CanvasPolygon, PentagramLeavesItsMiddleUnfilledAndClosesItsOutline)
{
    Picture p(64, 64);
    Canvas canvas(p);
    canvas.setPen(kRed);
    canvas.setBrush(kBlue);
    // The pen is placed first so the test can show that polygon leaves the pen position as it was.
    canvas.moveTo(1, 2);
    canvas.polygon({{32, 2}, {50, 60}, {3, 22}, {61, 22}, {14, 60}});
    // The alternate rule leaves areas crossed an even number of times unfilled.
    EXPECT_EQ(p.pixel(32, 36), kWhite); // the middle pentagon is crossed twice
    EXPECT_EQ(p.pixel(32, 12), kBlue);  // the top point
    EXPECT_EQ(p.pixel(12, 23), kBlue);  // the left point
    for (const QPoint v : {QPoint(32, 2), QPoint(50, 60), QPoint(3, 22), QPoint(61, 22), QPoint(14, 60)})
        EXPECT_EQ(p.pixel(v.x(), v.y()), kRed);
    EXPECT_EQ(canvas.penPos(), QPoint(1, 2));
}

TEST(CanvasPolyline, ChainsLinesWithoutTheLastPixel)
{
    Picture got(20, 20), want(20, 20);
    Canvas canvas(got);
    canvas.setPen(kRed);
    // Each segment leaves out its own end. The shared vertex (15, 4) is drawn as the start of the
    // second segment; only the last point stays white.
    canvas.polyline({{2, 2}, {15, 4}, {9, 17}});
    referenceLine(want, 2, 2, 15, 4, kRed);
    referenceLine(want, 15, 4, 9, 17, kRed);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.pixel(9, 17), kWhite);
}

TEST(CanvasBezier, ChainStartsAtTheFirstPointPassesTheJoinsAndLeavesTheLastPixel)
{
    Picture p(60, 40);
    Canvas canvas(p);
    canvas.setPen(kRed);
    // Two curves joined at (30, 20), then two spare points that make no curve.
    canvas.polyBezier({{2, 20}, {10, 0}, {20, 0}, {30, 20}, {40, 40}, {50, 40}, {57, 20}, {58, 5}, {59, 5}});
    EXPECT_EQ(p.pixel(2, 20), kRed);
    EXPECT_EQ(p.pixel(30, 20), kRed);
    // Like a line, the chain leaves its final end point white.
    EXPECT_EQ(p.pixel(57, 20), kWhite);
    EXPECT_EQ(p.pixel(58, 5), kWhite);
    EXPECT_EQ(components8(p, kRed), 1);
    // The curve keeps within its control points' hull: no higher than y = 0 + a quarter way.
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 5; ++y)
            EXPECT_EQ(p.pixel(x, y), kWhite) << where(x, y);
}

TEST(CanvasBezier, StraightControlPointsGiveTheStraightLine)
{
    Picture got(40, 10), want(40, 10);
    Canvas canvas(got);
    canvas.setPen(kRed);
    // With collinear, evenly spaced control points the curve must give exactly the pixels of the
    // straight line.
    canvas.polyBezier({{0, 5}, {10, 5}, {20, 5}, {30, 5}});
    referenceLine(want, 0, 5, 30, 5, kRed);
    EXPECT_EQ(got, want);
    // Three points make no whole curve, so nothing changes.
    canvas.polyBezier({{0, 1}, {10, 1}, {20, 1}}); // not a whole curve
    EXPECT_EQ(got, want);
}

// ---------------------------------------------------------------------------
// Border fill (the fill itself is tested in FloodFillTest.cpp)

TEST(CanvasFloodFill, PaintsTheBrushAndNothingWithAClearBrush)
{
    Picture p(12, 10);
    Canvas canvas(p);
    // The interior of (2, 2, 9, 8) is columns 3 to 7 and rows 3 to 6, which is 5 x 4 pixels.
    canvas.rectangle(2, 2, 9, 8); // black outline, white inside
    const Picture outlined = p;
    canvas.setBrushClear();
    // A clear brush makes the fill a no-op, even though the start point lies inside.
    canvas.floodFill(5, 5, kBlack);
    EXPECT_EQ(p, outlined);
    canvas.setBrush(kRed);
    canvas.floodFill(5, 5, kBlack);
    EXPECT_EQ(count(p, kRed), 5 * 4);
}

// ---------------------------------------------------------------------------
// Copies

Picture gradient(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(10 * x), uint8_t(10 * y), 99});
    return p;
}

TEST(CanvasCopy, DrawCopiesTheSourceClipped)
{
    const Picture source = gradient(5, 4);
    for (const QPoint at :
         {QPoint(2, 1), QPoint(-2, 3), QPoint(6, -1), QPoint(INT_MAX, 0), QPoint(INT_MIN, INT_MIN)}) {
        SCOPED_TRACE(where(at.x(), at.y()));
        Picture p(8, 6);
        Canvas(p).draw(at.x(), at.y(), source);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                // The source coordinates are computed in long long for the same reason.
                const long long sx = (long long)x - at.x(), sy = (long long)y - at.y();
                const bool in = sx >= 0 && sx < 5 && sy >= 0 && sy < 4;
                ASSERT_EQ(p.pixel(x, y), in ? source.pixel(int(sx), int(sy)) : kWhite) << where(x, y);
            }
    }
}

TEST(CanvasCopy, DrawingAPictureOntoItselfShiftsIt)
{
    Picture p = gradient(6, 4);
    const Picture before = p;
    // The picture is copied onto itself one pixel down and right. Every shifted pixel must hold
    // the value from before the copy, so pixels already written must not be read back as source.
    Canvas(p).draw(1, 1, p);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 6; ++x)
            EXPECT_EQ(p.pixel(x, y), before.pixel(x - 1, y - 1)) << where(x, y);
}

TEST(CanvasCopy, CopyRectStretchesByNearestPixelCentre)
{
    const Picture source = gradient(6, 5);
    struct Case
    {
        int dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2;
    };
    // The expected pixel is traced through the formula below. Twice the size: destination x = 3
    // gives u = 3.5 * 6 / 12 = 1.75, so source column 1. Mirrored: x = 0 gives u = 6 - 0.5 = 5.5,
    // so source column 5.
    const Case cases[] = {
        {0, 0, 12, 10, 0, 0, 6, 5}, // twice the size
        {1, 1, 4, 3, 0, 0, 6, 5},   // shrunk
        {0, 0, 6, 5, 6, 0, 0, 5},   // mirrored left to right
        {2, 2, 9, 7, -2, -1, 4, 3}, // source partly off the picture: those pixels stay
        {-3, -2, 7, 5, 1, 1, 5, 4}, // destination partly off
        {0, 0, 5, 5, 2, 2, 2, 4},   // empty source
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dx1) + "," + std::to_string(c.dy1) + "," + std::to_string(c.dx2) + "," +
                     std::to_string(c.dy2) + " from " + std::to_string(c.sx1) + "," + std::to_string(c.sy1) +
                     "," + std::to_string(c.sx2) + "," + std::to_string(c.sy2));
        Picture p(14, 12);
        Canvas(p).copyRect(c.dx1, c.dy1, c.dx2, c.dy2, source, c.sx1, c.sy1, c.sx2, c.sy2);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 14; ++x) {
                Rgb want = kWhite;
                // An empty source range on either axis draws nothing.
                if (x >= c.dx1 && x < c.dx2 && y >= c.dy1 && y < c.dy2 && c.sx1 != c.sx2 && c.sy1 != c.sy2) {
                    // the centre of the destination pixel, mapped into the source range
                    const double u = c.sx1 + (x - c.dx1 + 0.5) * (c.sx2 - c.sx1) / double(c.dx2 - c.dx1);
                    const double v = c.sy1 + (y - c.dy1 + 0.5) * (c.sy2 - c.sy1) / double(c.dy2 - c.dy1);
                    const int sx = int(std::floor(u)), sy = int(std::floor(v));
                    // Destination pixels whose mapped source falls off the source picture keep
                    // their old colour.
                    if (source.contains(sx, sy))
                        want = source.pixel(sx, sy);
                }
                ASSERT_EQ(p.pixel(x, y), want) << where(x, y);
            }
        }
    }
}

TEST(CanvasCopy, StretchDrawPutsTheWholeSourceIntoTheBox)
{
    const Picture source = gradient(3, 2);
    Picture p(10, 8);
    // The 3 x 2 source fills the 6 x 4 box (1, 2)-(7, 6), so each source pixel becomes a 2 x 2
    // block.
    Canvas(p).stretchDraw(1, 2, 7, 6, source);
    EXPECT_EQ(p.pixel(1, 2), source.pixel(0, 0));
    EXPECT_EQ(p.pixel(2, 3), source.pixel(0, 0));
    EXPECT_EQ(p.pixel(6, 5), source.pixel(2, 1));
    EXPECT_EQ(p.pixel(4, 4), source.pixel(1, 1));
    EXPECT_EQ(p.pixel(7, 5), kWhite);
    EXPECT_EQ(p.pixel(6, 6), kWhite);
    // The box covers 24 of the 80 pixels; the rest stays white.
    EXPECT_EQ(count(p, kWhite), 80 - 24);
}

// ---------------------------------------------------------------------------
// Text

TEST(CanvasText, PixelsAreExactlyTheFontColourInsideTheExtentBelowTheGivenTop)
{
    // Drawing on two backgrounds checks that only the font colour is written. There is no
    // background box and no blended edge pixels.
    for (const Rgb background : {kWhite, kBlue}) {
        Picture p(200, 60, background);
        Canvas canvas(p);
        QFont font("Arial");
        font.setPixelSize(24);
        canvas.setFont(font);
        canvas.setFontColour(kRed);
        // The given y is the top of the text, not its baseline.
        canvas.textOut(7, 9, "Hello, Trevoglyn");
        const QSize extent = canvas.textExtent("Hello, Trevoglyn");
        ASSERT_GT(extent.width(), 0);
        ASSERT_GT(extent.height(), 0);
        int ink = 0, top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x) {
                const Rgb c = p.pixel(x, y);
                ASSERT_TRUE(c == kRed || c == background) << where(x, y);
                if (c == kRed) {
                    ++ink;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        EXPECT_GT(ink, 100);
        EXPECT_GE(top, 9);
        // Ink that starts in the upper half of the extent shows the text is placed by its top.
        EXPECT_LT(top, 9 + extent.height() / 2); // capitals start near the top, not the baseline
        EXPECT_LT(bottom, 9 + extent.height());
        // Two pixels of slack are allowed for glyphs that overhang their advance.
        EXPECT_GE(left, 7 - 2);
        EXPECT_LE(right, 7 + extent.width() + 2);
    }
}

TEST(CanvasText, ExtentOfLargeTextIsPlausible)
{
    Picture p(4, 4);
    Canvas canvas(p);
    // The second QFont argument is a point size, so the extent is checked only within broad
    // bounds.
    canvas.setFont(QFont("Arial", 120));
    const QSize extent = canvas.textExtent("Mosaic");
    EXPECT_GT(extent.height(), 120);
    EXPECT_LT(extent.height(), 260);
    EXPECT_GT(extent.width(), 2 * extent.height()); // six letters, each over a third of the height
    // An empty string has no width but still the full line height.
    EXPECT_EQ(canvas.textExtent(""), QSize(0, extent.height()));
}

// ---------------------------------------------------------------------------
// Clipping

TEST(CanvasClipping, HugeAndNegativeCoordinatesStayInsideThePicture)
{
    struct Case
    {
        const char *name;
        std::function<void(Canvas &)> draw;
        // -1 means the case checks only that the call completes for these coordinates.
        int redPixels; // -1: not checked
    };
    // The full int range makes every span in these cases overflow an int.
    const int lo = INT_MIN, hi = INT_MAX;
    const Case cases[] = {
        {"line", [&](Canvas &c) { c.line(lo, 3, hi, 4); }, -1},
        {"steep line", [&](Canvas &c) { c.line(7, lo, 8, hi); }, -1},
        {"wide line",
         [&](Canvas &c) {
             c.setPenWidth(5);
             c.line(lo, lo, hi, hi);
         },
         -1},
        {"wide line far off",
         [&](Canvas &c) {
             c.setPenWidth(5);
             c.line(lo, lo, lo + 9, hi);
         },
         0},
        {"huge pen",
         [&](Canvas &c) {
             // A pen of width INT_MAX covers every pixel of the picture.
             c.setPenWidth(hi);
             c.line(3, 3, 4, 4);
         },
         16 * 12},
        {"rectangle", [&](Canvas &c) { c.rectangle(lo, lo, hi, hi); }, 0},
        {"fillRect",
         [&](Canvas &c) {
             c.setBrush(kRed);
             c.fillRect(lo, lo, hi, hi);
         },
         16 * 12},
        {"ellipse",
         [&](Canvas &c) {
             c.setBrush(kRed);
             c.ellipse(lo, lo, hi, hi);
         },
         16 * 12},
        {"wide ellipse",
         [&](Canvas &c) {
             // A wide outline at the int extremes still lies far off the picture, and the brush is
             // not red.
             c.setPenWidth(9);
             c.ellipse(lo, lo, hi, hi);
         },
         0},
        {"ellipse off", [&](Canvas &c) { c.ellipse(hi - 5, hi - 5, hi, hi); }, 0},
        {"polygon",
         [&](Canvas &c) {
             c.setBrush(kRed);
             c.polygon({{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}});
         },
         16 * 12},
        {"bezier",
         [&](Canvas &c) {
             c.polyBezier({{lo, lo}, {hi, lo}, {lo, hi}, {hi, hi}});
         },
         -1},
        {"copyRect", [&](Canvas &c) { c.copyRect(lo, lo, hi, hi, Picture(2, 2, kRed), 0, 0, 2, 2); },
         16 * 12},
        {"draw", [&](Canvas &c) { c.draw(hi, lo, Picture(2, 2, kRed)); }, 0},
        {"text",
         [&](Canvas &c) {
             c.textOut(hi, hi, "x");
             c.textOut(lo, lo, "x");
             // Text placed at the extremes, or starting at x = INT_MAX, must draw nothing.
             c.textOut(hi, 0, "x");
         },
         0},
        {"fill", [&](Canvas &c) { c.floodFill(lo, hi, kBlack); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Picture p(16, 12);
        Canvas canvas(p);
        canvas.setPen(kRed);
        canvas.setFontColour(kRed);
        c.draw(canvas);
        // Cases with -1 are only run, not counted.
        if (c.redPixels >= 0) {
            EXPECT_EQ(count(p, kRed), c.redPixels);
        }
    }
}

} // namespace
} // namespace tg::raster
