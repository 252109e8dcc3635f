// The palette of a tile chart: the supplier's list as read, the colours reduced, each cell given its tile.
#include "vector/TileChart.h"

#include <gtest/gtest.h>

namespace tg::vector {
namespace {

using raster::Rgb;

TEST(TilePalette, ReadsNamesAndColoursAndRefusesWhatIsNotAList)
{
    auto good = parseTilePalette("; glass tiles, 2 cm\n\nNight black, #101010\r\nCream,#F5EBDC\n  Terracotta , #b4502d \n",
                                       QStringLiteral("tiles.txt"));
    ASSERT_TRUE(good.isOk()) << good.message().toStdString();
    ASSERT_EQ(good->size(), 3u);
    EXPECT_EQ((*good)[0].name, QStringLiteral("Night black"));
    EXPECT_EQ((*good)[1].colour, (Rgb{0xf5, 0xeb, 0xdc}));
    EXPECT_EQ((*good)[2].name, QStringLiteral("Terracotta"));

    const struct
    {
        QByteArray text;
        const char *message;
    } bad[] = {
        {"", "lists no tile colour"},
        {"; only a comment\n", "lists no tile colour"},
        {"Red,#ff000\n", "line 1"},
        {"Red,#ff00zz\n", "line 1"},
        {"Red #ff0000\n", "line 1"},
        {",#ff0000\n", "line 1"},
        {"Red,#ff0000\nBlue,#0000ff\nRed,#fe0000\n", "listed twice (first on line 1)"},
        {"Bad\x01\xff,#12\n", "\\x01\\xff"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.text.toStdString());
        const auto read = parseTilePalette(c.text, QStringLiteral("tiles.txt"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QStringLiteral("tiles.txt"))) << read.message().toStdString();
        EXPECT_TRUE(read.message().contains(QString::fromLatin1(c.message))) << read.message().toStdString();
    }

    QByteArray many;
    for (int i = 0; i <= kMaxTileColours; ++i)
        many += "T" + QByteArray::number(i) + ",#000000\n";
    const auto tooMany = parseTilePalette(many, QStringLiteral("tiles.txt"));
    ASSERT_FALSE(tooMany.isOk());
    EXPECT_TRUE(tooMany.message().contains(QStringLiteral("at most 256"))) << tooMany.message().toStdString();
}

std::vector<CellFacts> cellsOf(const std::vector<Rgb> &colours)
{
    std::vector<CellFacts> cells;
    for (const Rgb c : colours) {
        CellFacts cell;
        cell.id = int32_t(cells.size() + 1);
        cell.colour = c;
        cell.area = 10;
        cells.push_back(cell);
    }
    return cells;
}

TEST(TilePalette, ReducesToClustersOfTheCellsColours)
{
    // Three groups of near colours, the reds the most common.
    std::vector<Rgb> colours;
    for (int i = 0; i < 30; ++i)
        colours.push_back(Rgb{uint8_t(200 + i % 5), uint8_t(20 + i % 3), 20});
    for (int i = 0; i < 20; ++i)
        colours.push_back(Rgb{uint8_t(10 + i % 4), uint8_t(10 + i % 4), uint8_t(10 + i % 4)});
    for (int i = 0; i < 10; ++i)
        colours.push_back(Rgb{240, 240, uint8_t(200 + i % 6)});
    const std::vector<CellFacts> cells = cellsOf(colours);

    const std::vector<TileColour> three = reducedPalette(cells, 3);
    ASSERT_EQ(three.size(), 3u);
    const std::vector<int> tiles = nearestTiles(cells, three);
    // Every group lies in a tile of its own, and each tile is near its group's colours.
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t group = i < 30 ? 0 : i < 50 ? 1 : 2;
        const size_t first = group == 0 ? 0 : group == 1 ? 30 : 50;
        EXPECT_EQ(tiles[i], tiles[first]) << i;
        const Rgb t = three[size_t(tiles[i])].colour, c = cells[i].colour;
        EXPECT_LE(std::abs(t.r - c.r) + std::abs(t.g - c.g) + std::abs(t.b - c.b), 20) << i;
    }
    EXPECT_NE(tiles[0], tiles[30]);
    EXPECT_NE(tiles[30], tiles[50]);
    EXPECT_NE(tiles[0], tiles[50]);
    EXPECT_EQ(three[0].name, QString::asprintf("#%02x%02x%02x", three[0].colour.r, three[0].colour.g, three[0].colour.b));

    // Asking for more colours than there are gives each colour once, unchanged; the same cells give the
    // same palette every time.
    const std::vector<CellFacts> two = cellsOf({Rgb{1, 2, 3}, Rgb{250, 128, 7}, Rgb{1, 2, 3}});
    const std::vector<TileColour> exact = reducedPalette(two, 64);
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[0].colour, (Rgb{1, 2, 3}));
    EXPECT_EQ(exact[1].colour, (Rgb{250, 128, 7}));
    const std::vector<TileColour> again = reducedPalette(cells, 3);
    for (size_t i = 0; i < three.size(); ++i)
        EXPECT_EQ(again[i].colour, three[i].colour);
}

TEST(TileChart, PlansPagesAndNumbersTheUsedColoursOnly)
{
    VectorMosaic mosaic;
    mosaic.width = 400; // 40 x 30 tiles of 10 pixels
    mosaic.height = 300;
    mosaic.cells = cellsOf({Rgb{0, 0, 0}, Rgb{250, 250, 250}, Rgb{10, 10, 10}, Rgb{240, 240, 240}});
    TileChartRequest request;
    request.palette = {{QStringLiteral("Red"), Rgb{255, 0, 0}}, {QStringLiteral("White"), Rgb{255, 255, 255}},
                       {QStringLiteral("Black"), Rgb{0, 0, 0}}};
    request.cellPixels = 10;
    request.tileMm = 10;
    auto chart = planTileChart(mosaic, request);
    ASSERT_TRUE(chart.isOk()) << chart.message().toStdString();
    // Red is not used: White and Black keep the list's order as tiles 1 and 2.
    ASSERT_EQ(chart->colours.size(), 2u);
    EXPECT_EQ(chart->colours[0].name, QStringLiteral("White"));
    EXPECT_EQ(chart->tileOfCell, (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(chart->counts, (std::vector<qint64>{2, 2}));
    // 40 x 30 tiles of 10 mm on A4 (landscape holds 26 x 16 of them): 2 x 2 pages and the cover.
    EXPECT_EQ(chart->pagesAcross * chart->pagesDown, 4);
    EXPECT_EQ(chart->pages(), 5);

    request.tileMm = 1;
    auto small = planTileChart(mosaic, request);
    ASSERT_TRUE(small.isOk());
    EXPECT_EQ(small->pages(), 2);

    mosaic.width = 200000; // 20,000 tiles across
    request.tileMm = 100;
    const auto huge = planTileChart(mosaic, request);
    ASSERT_FALSE(huge.isOk());
    EXPECT_TRUE(huge.message().contains(QStringLiteral("pages"))) << huge.message().toStdString();
}

} // namespace
} // namespace tg::vector
