#include "SessionFixture.h"

#include "pipeline/ColourMatching.h"
#include "raster/FloodFill.h"
#include "raster/Numbers.h"
#include "raster/Resample.h"
#include "session/PatternColour.h"

#include <gtest/gtest.h>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;

constexpr int kPitch = 4; // a line, then three pixels of cell

// The colour matching taken literally, one cell after another: the marker fill from the seed, the
// mean source colour at every second pixel of the window around the seed that has the marker colour,
// then that colour over the marker's region. Scheme 4 makes the markers a counter's colours.
struct OneByOne
{
    Picture picture;
    std::vector<int32_t> labels;
    std::vector<Rgb> colours;
};

OneByOne matchOneByOne(Picture picture, const Picture &source, const session::CellList &cells)
{
    const int W = picture.width(), H = picture.height();
    const Picture S = raster::resample(source, W, H);
    OneByOne out{{}, std::vector<int32_t>(size_t(W) * size_t(H), 0), std::vector<Rgb>(size_t(cells.Top) + 2, raster::kWhite)};
    core::CoreSession counter;
    std::vector<raster::Span> region;
    for (int32_t k = 0; k <= cells.Top; ++k) {
        const int X = cells.X[size_t(k)], Y = cells.Y[size_t(k)];
        if (X < 0 || Y < 0 || X > W || Y > H)
            continue;
        const Rgb marker = session::PatternColour(counter, 4);
        raster::borderFill(picture, X, Y, raster::kBlack, marker, region);
        uint32_t sum[3] = {0, 0, 0};
        int samples = 0;
        for (int y = std::max(Y - 10, 0); y < Y + 10 && y < H; y += 2)
            for (int x = std::max(X - 10, 0); x < X + 10 && x < W; x += 2)
                if (picture.pixel(x, y) == marker) {
                    const Rgb s = S.pixel(x, y);
                    sum[0] += s.b;
                    sum[1] += s.g;
                    sum[2] += s.r;
                    ++samples;
                }
        Rgb colour = raster::kWhite;
        if (samples > 0) {
            colour.b = uint8_t(roundEven(double(sum[0]) / samples));
            colour.g = uint8_t(roundEven(double(sum[1]) / samples));
            colour.r = uint8_t(roundEven(double(sum[2]) / samples));
        }
        out.colours[size_t(k) + 1] = colour;
        for (const raster::Span &span : region)
            for (int x = span.left; x <= span.right; ++x)
                out.labels[size_t(span.y) * size_t(W) + size_t(x)] = k + 1;
        raster::paintSpans(picture, region, colour);
    }
    out.picture = picture.copy(0, 0, W - 1, H - 1);
    std::vector<int32_t> trimmed;
    for (int y = 0; y < H - 1; ++y)
        trimmed.insert(trimmed.end(), out.labels.begin() + ptrdiff_t(size_t(y) * size_t(W)),
                       out.labels.begin() + ptrdiff_t(size_t(y) * size_t(W) + size_t(W) - 1));
    out.labels = std::move(trimmed);
    return out;
}

// Counter c's marker under scheme 4.
Rgb markerOf(int c)
{
    core::CoreSession counter;
    counter.ColourCounter = c - 1;
    return session::PatternColour(counter, 4);
}

class ColourMatchingTest : public SessionTest
{
};

// Thousands of cells on a wire frame of square cells, laid so that the cases where one cell's result
// depends on the cells before it all occur, several batches' worth: markers already in the picture
// (next to the seed, or far from it), cell colours that are later cells' markers, black cells (which
// become borders), cells that share a region, seeds on a line or off the picture. However the work is
// split, the result must be that of matching the cells one after another.
TEST_F(ColourMatchingTest, CellsMatchedTogetherGiveWhatOneAfterAnotherGives)
{
    constexpr int kCells = 130; // a side
    const int side = kCells * kPitch + 1;
    Picture wire(side, side, raster::kWhite);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (x % kPitch == 0 || y % kPitch == 0)
                wire.setPixel(x, y, raster::kBlack);
    const auto cellInterior = [&](Picture &p, int i, int j, Rgb c) {
        for (int y = j * kPitch + 1; y < (j + 1) * kPitch; ++y)
            for (int x = i * kPitch + 1; x < (i + 1) * kPitch; ++x)
                p.setPixel(x, y, c);
    };
    // Cells are seeded column by column after the list's entry 0: counter c is the marker of the cell
    // in column (c - 2) / kCells, row (c - 2) % kCells.
    const auto cellOfCounter = [&](int c) { return QPoint((c - 2) / kCells, (c - 2) % kCells); };
    // Regions of several cells: a line taken out, and a block of four by four cells opened up.
    for (int y = 5 * kPitch + 1; y < 6 * kPitch; ++y)
        wire.setPixel(6 * kPitch, y, raster::kWhite);
    for (int y = 40 * kPitch + 1; y < 44 * kPitch; ++y)
        for (int x = 70 * kPitch + 1; x < 74 * kPitch; ++x)
            wire.setPixel(x, y, raster::kWhite);
    // Markers that are in the picture before their cell: in the cell below or to the right (matched
    // later), in the sampling window, and far from it.
    cellInterior(wire, cellOfCounter(300).x(), cellOfCounter(300).y() + 1, markerOf(300));
    cellInterior(wire, cellOfCounter(9000).x() + 1, cellOfCounter(9000).y(), markerOf(9000));
    cellInterior(wire, 100, 3, markerOf(5000));

    // The source: a gradient; black over one region of two cells and nine cells of their own; cells
    // whose colour is the marker of the cell two below them, of the same batch.
    Picture source(side, side, raster::kWhite);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            source.setPixel(x, y, Rgb{uint8_t(x * 255 / side), uint8_t(y * 255 / side), uint8_t(90)});
    const auto sourceBlock = [&](int i0, int j0, int i1, int j1, Rgb c) {
        for (int y = j0 * kPitch; y <= j1 * kPitch; ++y)
            for (int x = i0 * kPitch; x <= i1 * kPitch; ++x)
                source.setPixel(x, y, c);
    };
    sourceBlock(30, 20, 33, 23, raster::kBlack);
    sourceBlock(5, 5, 7, 6, raster::kBlack);
    for (const int c : {700, 8300, 8400, 12000})
        sourceBlock(cellOfCounter(c - 2).x(), cellOfCounter(c - 2).y(), cellOfCounter(c - 2).x() + 1,
                    cellOfCounter(c - 2).y() + 1, markerOf(c));

    session::CellList &cells = session.grid.cells;
    for (int i = 0; i < kCells; ++i)
        for (int j = 0; j < kCells; ++j)
            cells.push(i * kPitch + 2, j * kPitch + 2);
    for (const QPoint seed : {QPoint(-1, 5), QPoint(8, 8), QPoint(side + 1, 5), QPoint(side, side), QPoint(2, 2)})
        cells.push(seed.x(), seed.y());
    ASSERT_GT(cells.Top, 2 * 8192);

    const OneByOne expected = matchOneByOne(wire, source, cells);

    session.PictureLoaded = true;
    session.SourceBitmap = source;
    session.ResultBitmap = wire;
    session.CropRect = {0, 0, side, side};
    session.grid.GeometryType = 0;
    session.recordCells = true;
    set("Colorspin", 4);
    set("GridShow", 1);
    pipeline::MatchColors(session, session.ResultBitmap);

    EXPECT_TRUE(session.ResultBitmap == expected.picture);
    EXPECT_EQ(session.cellMap.labels, expected.labels);
    EXPECT_EQ(session.cellMap.colours, expected.colours);
    // The cases were met: black cells, and cell colours that are later markers.
    EXPECT_EQ(std::count(expected.colours.begin(), expected.colours.end(), raster::kBlack), 10);
    EXPECT_EQ(std::count(expected.colours.begin(), expected.colours.end(), markerOf(8300)), 1);
}

} // namespace
} // namespace tg::test
