#include "bricks/Bricks.h"

#include "raster/ColourDifference.h"
#include "core/CoreSession.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace tg::bricks {
namespace {

using raster::Picture;
using raster::Rgb;
using raster::Lab;
using raster::toLab;
using raster::ciede2000;

class RecordingHost : public session::Host
{
public:
    void showMessage(session::MessageType, const QString &text) override { messages << text; }
    void showResult(const Picture &p) override { shown = p; }
    QStringList messages;
    Picture shown;
};

// A picture of random blocks of the given colours: areas to lay big stones in and single cells.
Picture blocks(int w, int h, const std::vector<Rgb> &colours, uint32_t seed)
{
    Picture p(w, h);
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, colours.size() - 1);
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 5) {
            const Rgb c = colours[pick(random)];
            for (int j = y; j < std::min(h, y + 3); ++j)
                for (int i = x; i < std::min(w, x + 5); ++i)
                    p.setPixel(i, j, c);
        }
    for (int k = 0; k < w * h / 20; ++k)
        p.setPixel(int(random() % unsigned(w)), int(random() % unsigned(h)), colours[pick(random)]);
    return p;
}

class BricksTest : public ::testing::Test
{
protected:
    BricksTest()
    {
        session.host = &host;
        session.folders.temporary = dir.path();
        session.FormReady = true;
        wireBricks(session);
    }

    void choose(Kind kind)
    {
        session.grid.GeometryType = uint8_t(kind);
        session.ownModes.at(int(kind)).chosen(session);
    }

    // A run on the picture at W columns; the mosaic grid keeps the picture's shape.
    void run(Kind kind, const Picture &picture, int columns)
    {
        choose(kind);
        session.LoadedBitmap = picture;
        session.PicturePath.clear();
        session.grid.GridCols = picture.width();
        session.grid.GridRows = picture.height();
        session.controls.setValueSilently(QStringLiteral("HorSize"), columns);
        st().fixedSeed = true;
        CreateBrickPatterns(session);
    }

    BrickState &st() { return state(session); }
    session::Control &list() { return session.controls.at(QStringLiteral("ColorsList")); }
    std::vector<int> checkedItems()
    {
        std::vector<int> out;
        for (size_t i = 0; i < list().itemChecks.size(); ++i)
            if (list().itemChecks[i])
                out.push_back(int(i));
        return out;
    }
    int colourIndex(int number)
    {
        for (size_t i = 0; i < st().dataset.colours.size(); ++i)
            if (st().dataset.colours[i].number == number)
                return int(i);
        return -1;
    }
    int stoneIndex(const QString &id)
    {
        for (size_t i = 0; i < st().dataset.stones.size(); ++i)
            if (st().dataset.stones[i].id == id)
                return int(i);
        return -1;
    }
    void checkOnly(std::initializer_list<int> indices)
    {
        std::fill(list().itemChecks.begin(), list().itemChecks.end(), false);
        for (int i : indices)
            list().itemChecks[size_t(i)] = true;
    }
    // Cells covered per cell: 1 everywhere after a complete run.
    std::vector<int> coverCount()
    {
        const int W = st().BrickColumns, H = st().BrickRows;
        std::vector<int> n(size_t(W) * size_t(H), 0);
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y) {
                const CellRecord &r = st().record(x, y);
                if (r.columns == -2)
                    ++n[size_t(y) * size_t(W) + size_t(x)];
                for (int j = y; r.columns >= 1 && j < y + r.rows; ++j)
                    for (int i = x; i < x + r.columns; ++i)
                        ++n[size_t(j) * size_t(W) + size_t(i)];
            }
        return n;
    }

    QTemporaryDir dir;
    RecordingHost host;
    core::CoreSession session;
};

// --- Datasets and recipes ----------------------------------------------------------------------------

TEST_F(BricksTest, CarriedDatasetsHoldTheirColoursStonesAndAvailability)
{
    choose(Kind::Lego);
    ASSERT_EQ(st().dataset.colours.size(), 32u);
    ASSERT_EQ(st().dataset.stones.size(), 16u);
    EXPECT_EQ(list().items.size(), 32);
    EXPECT_EQ(checkedItems().size(), 32u);
    EXPECT_EQ(st().dataset.colours[31].name, QStringLiteral("Dark Red"));
    EXPECT_EQ(st().dataset.colours[31].value(), 0xFF6A0E15u);
    const int s3005 = stoneIndex(QStringLiteral("3005")), purple = colourIndex(89);
    ASSERT_EQ(purple, 25);
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(st().dataset.availability[size_t(s3005)][size_t(c)], c == purple ? 0 : 10) << c;
    const int s772 = stoneIndex(QStringLiteral("772"));
    int listed = 0;
    for (int v : st().dataset.availability[size_t(s772)])
        listed += v == 10;
    EXPECT_EQ(listed, 6);
    EXPECT_EQ(st().dataset.stones[size_t(stoneIndex(QStringLiteral("2465")))].columns, 16);
    EXPECT_EQ(st().dataset.lShapeStone, -1);

    choose(Kind::Ministeck);
    ASSERT_EQ(st().dataset.colours.size(), 24u);
    EXPECT_EQ(st().dataset.colours[19].name, QStringLiteral("Dark BLue"));
    EXPECT_EQ(st().dataset.lShapeStone, 4);
    EXPECT_EQ(list().items.size(), 24);
}

TEST_F(BricksTest, RecipesCheckTheirColoursAndFollowTheMode)
{
    ASSERT_EQ(session.controls.at(QStringLiteral("RecipeBox")).items.size(), 18);
    EXPECT_EQ(st().recipes[7].name, QStringLiteral("Shades of grey"));
    choose(Kind::Lego);
    session.controls.setItemIndex(QStringLiteral("RecipeBox"), 7);
    EXPECT_EQ(checkedItems(), (std::vector<int>{0, 1, 2, 19, 20, 23}));

    // Recipe 1 again after switching to Ministeck: its 24-character code.
    session.controls.setItemIndex(QStringLiteral("RecipeBox"), 1);
    choose(Kind::Ministeck);
    std::vector<int> want;
    const QString code = QStringLiteral("000011101111000000000001");
    for (int i = 0; i < code.size(); ++i)
        if (code[i] == QLatin1Char('1'))
            want.push_back(i);
    EXPECT_EQ(checkedItems(), want);

    // Before the window's first activation a recipe changes nothing.
    session.FormReady = false;
    session.controls.setItemIndex(QStringLiteral("RecipeBox"), 12);
    EXPECT_EQ(checkedItems(), want);
}

TEST_F(BricksTest, DatasetReaderFollowsPositionsAndKeepsWhatItReadOnErrors)
{
    choose(Kind::Lego);
    // A stone entry with an unknown number marks colour 0; two colours with one number: the later one.
    const QByteArray text = R"(<?xml version="1.0" encoding="UTF-8"?>
<DATASET><Library>Test</Library>
<set number="3">
 <color number="5"><name>A</name><red>1</red><green>2</green><blue>3</blue></color>
 <color number="7"><n>B</n><r>4</r><g>5</g><b>6</b></color>
 <color number="7"><name>C</name><red>7</red><green>8</green><blue>9</blue></color>
</set>
<bricks>
 <stone ID="x"><color number="99"><name>?</name><width>1</width><height>3</height></color></stone>
 <stone ID="L-shape"><color number="7"><name>C</name><width>2</width><height>2</height></color></stone>
</bricks></DATASET>)";
    ASSERT_TRUE(LoadColourDataset(session, text, Kind::Lego).isOk());
    const ColourDataset &d = st().dataset;
    ASSERT_EQ(d.colours.size(), 3u);
    EXPECT_EQ(d.library, QStringLiteral("Test"));
    EXPECT_EQ(d.colours[1].name, QStringLiteral("B")); // children by position, not by name
    EXPECT_EQ(d.colours[1].rgb(), (Rgb{4, 5, 6}));
    EXPECT_EQ(d.availability[0], (std::vector<int>{10, 0, 0}));
    EXPECT_EQ(d.availability[1], (std::vector<int>{0, 0, 10}));
    EXPECT_EQ(d.stones[0].rows, 1);
    EXPECT_EQ(d.stones[0].columns, 3);
    EXPECT_EQ(d.lShapeStone, 1);

    const struct
    {
        const char *name;
        QByteArray text;
        size_t coloursRead;
    } broken[] = {
        {"no bricks", "<dataset><set><color number=\"1\"><name>A</name><red>1</red><green>2</green><blue>3</blue>"
                      "</color></set></dataset>",
         0},
        {"short colour entry", "<dataset><set><color number=\"1\"><name>A</name><red>1</red></color></set>"
                               "<bricks/></dataset>",
         1},
        {"red not a number", "<dataset><set><color number=\"1\"><name>A</name><red>1</red><green>2</green>"
                             "<blue>3</blue></color><color number=\"2\"><name>B</name><red>x</red><green>2</green>"
                             "<blue>3</blue></color></set><bricks/></dataset>",
         2},
    };
    for (const auto &c : broken) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        EXPECT_FALSE(LoadColourDataset(session, c.text, Kind::Lego).isOk());
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_EQ(st().dataset.colours.size(), c.coloursRead == 0 ? st().dataset.colours.size() : c.coloursRead);
    }
    EXPECT_EQ(host.messages.size(), 1);
    host.messages.clear();
    EXPECT_FALSE(LoadColourDataset(session, "<dataset><bricks/></dataset>", Kind::Lego).isOk());
    EXPECT_EQ(host.messages.value(0), QStringLiteral("Error in reading project file. Please try again"));
}

TEST(BrickSwatches, TextIsBlackOnlyAboveHalfLightness)
{
    EXPECT_EQ(swatchTextColour(Rgb{255, 255, 255}), raster::kBlack);
    EXPECT_EQ(swatchTextColour(Rgb{0, 0, 0}), raster::kWhite);
    // (255 + 0) / 2 / 255 is exactly one half: white text.
    EXPECT_DOUBLE_EQ(lightness(Rgb{255, 0, 0}), 0.5);
    EXPECT_EQ(swatchTextColour(Rgb{255, 0, 0}), raster::kWhite);
    EXPECT_EQ(swatchTextColour(Rgb{255, 2, 2}), raster::kBlack);
}

// --- Matching ----------------------------------------------------------------------------------------

// The sort as a plain transcription with 1-based arrays, to hold the real one against.
void referenceSort(std::vector<int> &keys, std::vector<int> &items, int n)
{
    int h = 1;
    while (h <= n)
        h = 3 * h + 1;
    do {
        h = h / 3;
        for (int i = h + 1; i <= n; i++) {
            int v = keys[i], t = items[i], j = i;
            while (keys[j - h] > v) {
                keys[j] = keys[j - h];
                items[j] = items[j - h];
                j = j - h;
                if (h >= j)
                    break;
            }
            keys[j] = v;
            items[j] = t;
        }
    } while (h != 1);
}

TEST(BrickSort, EqualKeysLandWhereTheShellSortPutsThem)
{
    std::mt19937 random(17);
    for (int n : {1, 2, 3, 4, 5, 13, 14, 32, 40, 41, 100}) {
        for (int range : {2, 3, 1000}) {
            std::vector<int> keys(size_t(n) + 1), items(size_t(n) + 1);
            for (int i = 1; i <= n; ++i) {
                keys[size_t(i)] = int(random() % unsigned(range));
                items[size_t(i)] = i;
            }
            std::vector<int> wantKeys = keys, wantItems = items;
            referenceSort(wantKeys, wantItems, n);
            SortByKey(keys, items, n);
            EXPECT_EQ(keys, wantKeys) << n << " " << range;
            EXPECT_EQ(items, wantItems) << n << " " << range;
            EXPECT_TRUE(std::is_sorted(keys.begin() + 1, keys.end()));
        }
    }
    // Equal keys do not keep their order: with keys 1,0,0,1 the item first of the zeros is not 2.
    std::vector<int> keys{0, 1, 0, 0, 0, 1}, items{0, 1, 2, 3, 4, 5};
    std::vector<int> wantKeys = keys, wantItems = items;
    referenceSort(wantKeys, wantItems, 5);
    SortByKey(keys, items, 5);
    EXPECT_EQ(items, wantItems);
}

TEST_F(BricksTest, ReductionPicksByWeightedDistanceAndTheSortOrderBreaksTies)
{
    choose(Kind::Lego);
    // Exact colours map to themselves; unchecked colours never occur.
    Picture p(4, 1);
    p.setPixel(0, 0, st().dataset.colours[5].rgb());
    p.setPixel(1, 0, st().dataset.colours[17].rgb());
    p.setPixel(2, 0, Rgb{250, 250, 250});
    p.setPixel(3, 0, Rgb{40, 40, 40});
    checkOnly({0, 1, 5, 17});
    ReduceToDataset(session, p, 4, 1);
    EXPECT_EQ(st().ReducedGrid.at(0, 0), st().dataset.colours[5].value());
    EXPECT_EQ(st().ReducedGrid.at(1, 0), st().dataset.colours[17].value());
    EXPECT_EQ(st().ReducedGrid.at(2, 0), st().dataset.colours[0].value());
    EXPECT_EQ(st().ReducedGrid.at(3, 0), st().dataset.colours[1].value());

    // A pixel equally far (3a + 2b + c) from several checked colours takes the one the sort leaves first.
    // White (255,255,255) and black (33,33,33) from grey 144: both at 3*111 + 2*111 + 111.
    Picture grey(1, 1, Rgb{144, 144, 144});
    checkOnly({0, 1});
    ReduceToDataset(session, grey, 1, 1);
    std::vector<int> keys(33, 100000), items(33);
    for (int j = 1; j <= 32; ++j)
        items[size_t(j)] = j;
    keys[1] = keys[2] = 666;
    referenceSort(keys, items, 32);
    EXPECT_EQ(st().ReducedGrid.at(0, 0), st().dataset.colours[size_t(items[1] - 1)].value());

    // No colour checked: every cell takes colour 0.
    checkOnly({});
    ReduceToDataset(session, p, 4, 1);
    for (uint32_t v : st().ReducedGrid.cells)
        EXPECT_EQ(v, st().dataset.colours[0].value());
}

TEST_F(BricksTest, NearestCheckedColourTakesTheFirstOfEqualDistances)
{
    choose(Kind::Ministeck);
    checkOnly({1, 3});
    EXPECT_EQ(NearestCheckedColour(session, 20, 20, 20), st().dataset.colours[1].rgb());
    EXPECT_EQ(NearestCheckedColour(session, 220, 220, 220), st().dataset.colours[3].rgb());
    // Black 25 and white 228: 126.5 lies between; 126 is nearer black, 127 nearer white.
    EXPECT_EQ(NearestCheckedColour(session, 126, 126, 126), st().dataset.colours[1].rgb());
    checkOnly({});
    EXPECT_EQ(NearestCheckedColour(session, 0, 0, 0), st().dataset.colours[1].rgb());
}

TEST_F(BricksTest, DitheringLeavesTheBorderToTheMatching)
{
    choose(Kind::Lego);
    checkOnly({0, 1});
    Picture p(9, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            p.setPixel(x, y, Rgb{uint8_t(100 + 10 * x), uint8_t(120), uint8_t(90 + 5 * y)});
    Picture dithered = p;
    DitherToDataset(session, dithered);
    const std::set<uint32_t> allowed{0xFFFFFFFFu, 0xFF212121u};
    for (int y = 1; y <= 5; ++y)
        for (int x = 1; x <= 7; ++x)
            EXPECT_TRUE(allowed.count(0xFF000000u | dithered.pixel(x, y).toHex())) << x << "," << y;
    // The first row is never written; the error spreads into the last row and column.
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(dithered.pixel(x, 0), p.pixel(x, 0));
    EXPECT_NE(dithered.pixel(4, 6), p.pixel(4, 6));
    EXPECT_FALSE(allowed.count(0xFF000000u | dithered.pixel(8, 3).toHex()));

    // Through the whole reduction the border ends in dataset colours too.
    session.controls.setValueSilently(QStringLiteral("RBColorDither"), 1);
    ReduceToDataset(session, p, 9, 7);
    for (uint32_t v : st().ReducedGrid.cells)
        EXPECT_TRUE(allowed.count(v));
}

// Pairs from the published test data of the CIEDE2000 formula (Sharma, Wu and Dalal), among them the
// hue crossing zero (pair 13) and a large lightness step (pair 17).
TEST(ColourDifference, MatchesThePublishedPairs)
{
    const struct
    {
        Lab x, y;
        double difference;
    } pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const auto &p : pairs) {
        EXPECT_NEAR(ciede2000(p.x, p.y), p.difference, 1e-4);
        EXPECT_NEAR(ciede2000(p.y, p.x), p.difference, 1e-4);
    }
    const Lab white = toLab(raster::kWhite);
    EXPECT_NEAR(white.L, 100, 1e-3);
    EXPECT_NEAR(white.a, 0, 1e-3);
    EXPECT_NEAR(white.b, 0, 1e-3);
}

TEST_F(BricksTest, PerceptualMatchTakesTheColourThatLooksClosest)
{
    choose(Kind::Lego);
    // A light brown: the classic distance takes Dark Pink, whose red matches exactly.
    Picture p(1, 1, Rgb{200, 140, 100});
    ReduceToDataset(session, p, 1, 1);
    const uint32_t classic = st().ReducedGrid.at(0, 0);
    session.controls.setValueSilently(QStringLiteral("CBPerceptual"), 1);
    ReduceToDataset(session, p, 1, 1);
    const uint32_t perceptual = st().ReducedGrid.at(0, 0);
    // The chosen colour is the one of least CIEDE2000 difference among the ticked ones.
    const Lab target = toLab(Rgb{200, 140, 100});
    double best = 1e9;
    uint32_t want = 0;
    for (const DatasetColour &c : st().dataset.colours) {
        const double d = ciede2000(target, toLab(c.rgb()));
        if (d < best) {
            best = d;
            want = c.value();
        }
    }
    EXPECT_EQ(perceptual, want);
    EXPECT_EQ(classic, st().dataset.colours[29].value()); // Dark Pink
    EXPECT_NE(classic, perceptual);
    // Unticked colours stay out, and the dithering uses the same match.
    checkOnly({0, 1});
    ReduceToDataset(session, p, 1, 1);
    EXPECT_EQ(st().ReducedGrid.at(0, 0), st().dataset.colours[0].value());
    EXPECT_EQ(NearestCheckedColour(session, 200, 140, 100), st().dataset.colours[0].rgb());
}

TEST(BrickGrid, RowsRoundHalfToEven)
{
    EXPECT_EQ(brickRows(2, 1, 61), 30);
    EXPECT_EQ(brickRows(2, 1, 63), 32);
    EXPECT_EQ(brickRows(4, 3, 60), 45);
    EXPECT_EQ(brickRows(0, 0, 60), 60);
}

// --- The painter -------------------------------------------------------------------------------------

TEST_F(BricksTest, ShadesFollowDepthAndColourDepth)
{
    choose(Kind::Lego);
    const DatasetColour &white = st().dataset.colours[0];
    const DatasetColour &orange = st().dataset.colours[6];
    session.controls.setValueSilently(QStringLiteral("DepthSpin"), 0);
    ComputeShades(session);
    EXPECT_EQ(orange.dark, orange.rgb());
    EXPECT_EQ(orange.light, orange.rgb());
    session.controls.setValueSilently(QStringLiteral("DepthSpin"), 10);
    session.controls.setValueSilently(QStringLiteral("ShadeEdit"), 10);
    ComputeShades(session);
    EXPECT_EQ(orange.dark, raster::kBlack);
    EXPECT_LE(lightness(orange.light), 0.99 + 1.0 / 255); // 0.99 before rounding to bytes
    EXPECT_NE(white.light, raster::kWhite); // lightness 0.99 is no longer white
    session.controls.setValueSilently(QStringLiteral("DepthSpin"), 5);
    session.controls.setValueSilently(QStringLiteral("ShadeEdit"), 5);
    ComputeShades(session);
    EXPECT_NEAR(lightness(orange.dark), 0.75 * lightness(orange.rgb()), 0.01);
}

// Shade channels that fall exactly halfway round to the even byte; in floating point they came out a
// hair above or below (LEGO Blue's dark edge 125 instead of 124). Each case is a tie worked out by hand
// at the default depth (f = 0.25), e.g. Blue (0, 87, 166): 255 x 2 x 0.75 x 166 / 510 = 124.5.
TEST_F(BricksTest, ShadeChannelsOnAnExactHalfRoundToEven)
{
    struct Case
    {
        Kind kind;
        int number;
        Rgb dark, light;
    };
    const Case cases[] = {
        {Kind::Lego, 7, {0, 65, 124}, {0, 109, 208}},            // Blue: dark blue 124.5
        {Kind::Lego, 6, {0, 75, 34}, {0, 125, 58}},              // Green: light green 57.5
        {Kind::Lego, 104, {255, 76, 255}, {255, 250, 255}},      // Bright Pink: dark green 76.5
        {Kind::Ministeck, 31611, {2, 54, 138}, {2, 90, 230}},    // Light Blue: dark red 1.5
        {Kind::Ministeck, 31624, {182, 155, 1}, {254, 224, 50}}, // Yellow: dark red 181.5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        choose(c.kind);
        ComputeShades(session);
        const int i = colourIndex(c.number);
        ASSERT_GE(i, 0);
        EXPECT_EQ(st().dataset.colours[size_t(i)].dark, c.dark);
        EXPECT_EQ(st().dataset.colours[size_t(i)].light, c.light);
    }
}

TEST_F(BricksTest, BrickFaceEdgesAndGap)
{
    choose(Kind::Lego);
    ComputeShades(session);
    st().BrickPicture.reset(60, 40, raster::kWhite);
    DrawBrick(session, 10, 10, 24, 12, 6);
    const DatasetColour &c = st().dataset.colours[6];
    const Picture &p = st().BrickPicture;
    EXPECT_EQ(p.pixel(20, 15), c.rgb());
    EXPECT_EQ(p.pixel(10, 15), c.light);
    EXPECT_EQ(p.pixel(20, 10), c.light);
    EXPECT_EQ(p.pixel(33, 15), c.dark); // the dark edge takes the last column of the cells
    EXPECT_EQ(p.pixel(20, 21), c.dark);
    EXPECT_EQ(p.pixel(34, 15), raster::kWhite);
    EXPECT_EQ(p.pixel(20, 22), raster::kWhite);

    // Ministeck: two-pixel edges, the face two pixels short of the cells' end, nothing beyond them.
    choose(Kind::Ministeck);
    ComputeShades(session);
    st().BrickPicture.reset(60, 40, raster::kWhite);
    DrawBrick(session, 10, 10, 24, 12, 6);
    const DatasetColour &m = st().dataset.colours[6];
    EXPECT_EQ(p.pixel(20, 15), m.rgb());
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(p.pixel(35, y), raster::kWhite) << y;
    for (int x = 0; x < 60; ++x)
        EXPECT_EQ(p.pixel(x, 23), raster::kWhite) << x;
}

TEST_F(BricksTest, ZoomRoundsHalfToEven)
{
    choose(Kind::Lego);
    const struct
    {
        int viewer, picture, zoom;
    } cases[] = {{125, 200, 62}, {127, 200, 64}, {200, 100, 200}};
    for (const auto &c : cases) {
        st().BrickPicture.reset(c.picture, c.picture, raster::kWhite);
        session.viewerSize = QSize(c.viewer, 10 * c.viewer);
        ShowBrickPicture(session, 200);
        EXPECT_EQ(st().zoomPercent, c.zoom) << c.viewer << "/" << c.picture;
    }
}

// --- The tilings -------------------------------------------------------------------------------------

TEST_F(BricksTest, MinisteckMergesPairsFromTheSecondColumnAndRowOn)
{
    choose(Kind::Ministeck);
    st().BrickColumns = 8;
    st().BrickRows = 8;
    st().BrickCellSize = 12;
    st().CellRecords.assign(64, CellRecord{});
    st().BrickPicture.reset(96, 96, raster::kWhite);
    ComputeShades(session);
    const CellRecord one{4, 1, 1, 0};
    for (int x : {1, 2, 3})
        st().record(x, 5) = one;
    st().record(0, 2) = one, st().record(1, 2) = one; // column 0 never merges
    st().record(5, 0) = one, st().record(6, 0) = one; // row 0 merges along the row only from y = 1
    st().record(6, 6) = one, st().record(6, 7) = one; // merged down
    MergeOnePairs(session);
    EXPECT_EQ(st().record(1, 5), (CellRecord{4, 2, 1, 1}));
    EXPECT_EQ(st().record(2, 5), (CellRecord{0, 0, 0, -1}));
    EXPECT_EQ(st().record(3, 5), one);
    EXPECT_EQ(st().record(0, 2), one);
    EXPECT_EQ(st().record(1, 2), one);
    EXPECT_EQ(st().record(5, 0), one);
    EXPECT_EQ(st().record(6, 0), one);
    EXPECT_EQ(st().record(6, 6), (CellRecord{4, 1, 2, 1}));
    EXPECT_EQ(st().record(6, 7), (CellRecord{0, 0, 0, -1}));
}

TEST_F(BricksTest, LShapesComeOnlyFromThreeSinglesAwayFromTheBorder)
{
    choose(Kind::Ministeck);
    st().BrickColumns = 6;
    st().BrickRows = 6;
    st().BrickCellSize = 12;
    st().CellRecords.assign(36, CellRecord{});
    st().BrickPicture.reset(72, 72, raster::kWhite);
    ComputeShades(session);
    const CellRecord one{2, 1, 1, 0};
    // A corner at (2, 2) with arms right and above: orientation 1.
    st().record(2, 2) = one, st().record(3, 2) = one, st().record(2, 1) = one;
    // Three singles along the border: the corner would be on row 0.
    st().record(4, 0) = one, st().record(5, 0) = one, st().record(4, 1) = {2, 2, 1, 1};
    // A corner with one arm of another colour.
    st().record(2, 4) = one, st().record(3, 4) = {3, 1, 1, 0}, st().record(2, 5) = one;
    FindLShapes(session);
    EXPECT_EQ(st().record(2, 2), (CellRecord{2, -2, 1, st().dataset.lShapeStone}));
    EXPECT_EQ(st().record(3, 2).rows, 8);
    EXPECT_EQ(st().record(2, 1).rows, 5);
    EXPECT_EQ(st().record(4, 0), one);
    EXPECT_EQ(st().record(5, 0), one);
    EXPECT_EQ(st().record(2, 4), one);
}

TEST_F(BricksTest, EveryRunCoversEveryCellOnceAndThePartsListCountsThem)
{
    const Picture picture = blocks(200, 130, {Rgb{250, 250, 250}, Rgb{30, 30, 30}, Rgb{200, 40, 30},
                                              Rgb{20, 90, 170}, Rgb{230, 200, 30}, Rgb{95, 38, 131}},
                                   5);
    const struct
    {
        Kind kind;
        bool singles, lShapes, dither;
    } cases[] = {{Kind::Lego, false, false, false},   {Kind::Lego, false, false, true},
                 {Kind::Ministeck, true, true, false}, {Kind::Ministeck, false, false, false},
                 {Kind::Ministeck, true, false, true}, {Kind::Ministeck, false, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind) * 1000 + c.singles * 100 + c.lShapes * 10 + c.dither);
        session.controls.setValueSilently(QStringLiteral("CBMIni1x1"), c.singles);
        session.controls.setValueSilently(QStringLiteral("CBMiniLshap"), c.lShapes);
        session.controls.setValueSilently(QStringLiteral("RBColorDither"), c.dither);
        run(c.kind, picture, 40);
        ASSERT_EQ(st().BrickColumns, 40);
        ASSERT_EQ(st().BrickRows, 26);
        EXPECT_EQ(st().uncoveredCells, 0);
        const std::vector<int> n = coverCount();
        EXPECT_TRUE(std::all_of(n.begin(), n.end(), [](int k) { return k == 1; }));
        EXPECT_EQ(cellsOfParts(partsList(session)), 40 * 26);
        EXPECT_EQ(st().BrickPicture.width(), 40 * 24);
        EXPECT_EQ(host.shown.height(), 26 * 24);
        // Every recorded brick has the colour of its cells.
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 26; ++y) {
                const CellRecord &r = st().record(x, y);
                if (r.columns >= 1 || r.columns == -2) {
                    ASSERT_EQ(st().dataset.colours[size_t(r.colourIndex)].value(), st().ReducedGrid.at(x, y));
                }
            }
    }
}

TEST_F(BricksTest, LegoLaysBigStonesAndOnlyWhereTheyAreMade)
{
    const Picture picture = blocks(48, 36, {Rgb{250, 250, 250}, Rgb{95, 38, 131}, Rgb{30, 30, 30}}, 2);
    session.controls.setValueSilently(QStringLiteral("CB3D"), 1);
    run(Kind::Lego, picture, 48); // one cell a pixel
    // Laid stones exist in their colour; only the fill of single cells takes the 1x1 stone whatever the
    // colour (Dark Purple has none: there is nothing else to cover a lone cell with), and such a part
    // is marked as not listed.
    int big = 0;
    for (const PartCount &p : partsList(session)) {
        const int stone = stoneIndex(p.stone);
        const bool listed = st().dataset.availability[size_t(stone)][size_t(p.colour)] == 10;
        EXPECT_EQ(p.listed, listed) << p.stone.toStdString();
        if (!listed) {
            EXPECT_EQ(p.stone, QStringLiteral("3005"));
        }
        big += p.columns * p.rows >= 4 ? p.count : 0;
    }
    EXPECT_GT(big, 0);
    // The stud side files.
    for (const char *name : {"cstuds~.bmp", "studs~.bmp", "bstuds~.bmp"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(name)))) << name;
}

// The stud overlay's side pictures go to the private temporary folder, or stay in memory where the
// session asks for it (the batch renderer); a folder that refuses them is reported once.
TEST_F(BricksTest, StudSidePicturesGoWhereTheSessionKeepsThem)
{
    const Picture picture = blocks(20, 12, {Rgb{250, 250, 250}, Rgb{30, 30, 30}}, 5);
    const QStringList names{QStringLiteral("cstuds~.bmp"), QStringLiteral("studs~.bmp"),
                            QStringLiteral("bstuds~.bmp")};
    const auto filesIn = [&names](const QString &folder) {
        int n = 0;
        for (const QString &name : names)
            n += QFileInfo::exists(QDir(folder).filePath(name)) ? 1 : 0;
        return n;
    };
    session.controls.setValueSilently(QStringLiteral("CB3D"), 1);
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case
    {
        const char *name;
        bool inMemory;
        QString folder;
        int files, kept, messages;
    };
    const Case cases[] = {
        {"folder", false, dir.filePath(QStringLiteral("private")), 3, 0, 0},
        {"memory", true, dir.filePath(QStringLiteral("unused")), 0, 3, 0},
        {"folder that is a file", false, blocker.fileName(), 0, 0, 1},
    };
    // Nothing is written in the current folder (compared with what it held before, which a run of an
    // older build may have left there).
    const auto currentFolderState = [&names] {
        QStringList state;
        for (const QString &name : names)
            state << QFileInfo(QDir::current().filePath(name)).lastModified().toString(Qt::ISODateWithMs);
        return state;
    };
    const QStringList before = currentFolderState();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(dir.filePath(QStringLiteral("private")));
        session.folders.temporary = c.folder;
        st().studFilesInMemory = c.inMemory;
        host.messages.clear();
        run(Kind::Lego, picture, 20);
        EXPECT_EQ(filesIn(c.folder), c.files);
        EXPECT_EQ(currentFolderState(), before);
        ASSERT_EQ(int(st().studFiles.size()), c.kept);
        for (int k = 0; k < c.kept; ++k) {
            EXPECT_EQ(st().studFiles[size_t(k)].first, names[k]);
            const Picture &p = st().studFiles[size_t(k)].second;
            // studs~.bmp has the size of the brick picture, the other two 16 pixels a cell.
            EXPECT_EQ(p.width(), k == 1 ? st().BrickPicture.width() : 16 * st().BrickColumns);
            EXPECT_EQ(p.height(), k == 1 ? st().BrickPicture.height() : 16 * st().BrickRows);
        }
        ASSERT_EQ(host.messages.size(), c.messages) << host.messages.join(QLatin1Char('\n')).toStdString();
        if (c.messages > 0) {
            EXPECT_TRUE(host.messages[0].contains(QStringLiteral("cstuds~.bmp")))
                << host.messages[0].toStdString();
        }
        EXPECT_FALSE(st().BrickPicture.isEmpty()); // the overlay itself is made all the same
    }
}

// A chequer board of white and one colour, one cell a pixel: every coloured cell stands alone.
Picture chequer(int width, int height, Rgb colour)
{
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, (x + y) % 2 ? raster::kWhite : colour);
    return picture;
}

TEST_F(BricksTest, IsolatedCellsBecomeSingleBricks)
{
    run(Kind::Lego, chequer(24, 24, Rgb{33, 33, 33}), 24);
    for (const PartCount &p : partsList(session))
        EXPECT_EQ(p.stone, QStringLiteral("3005"));
    EXPECT_EQ(cellsOfParts(partsList(session)), 24 * 24);
}

// Lone Dark Purple cells take the 1x1 stone, which the dataset does not list in that colour: the parts
// list and the order list say so on exactly those lines, so nobody orders a part that is not made.
TEST_F(BricksTest, StonesNotMadeInTheirColourAreMarkedInTheLists)
{
    run(Kind::Lego, chequer(24, 16, Rgb{95, 38, 131}), 24);
    const std::vector<PartCount> parts = partsList(session);
    ASSERT_EQ(parts.size(), 2u) << partsListCsv(session).toStdString();
    for (const PartCount &p : parts) {
        EXPECT_EQ(p.stone, QStringLiteral("3005"));
        EXPECT_EQ(p.listed, st().dataset.colours[size_t(p.colour)].number != 89);
    }

    const QStringList lines =
        QString::fromUtf8(partsListCsv(session)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("colour number,colour name,stone,columns,rows,count,note"),
                                  QStringLiteral("1,White,3005,1,1,192,"),
                                  QStringLiteral("89,Dark Purple,3005,1,1,192,not made in this colour"),
                                  QStringLiteral("total,,,,,384,")}));

    // REMARKS on the Dark Purple item only.
    QXmlStreamReader xml(orderListXml(session));
    std::map<int, QString> remarks;
    int colour = 0;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("COLOR"))
                colour = xml.readElementText().toInt();
            else if (xml.name() == QLatin1String("REMARKS"))
                remarks[colour] = xml.readElementText();
        }
    EXPECT_FALSE(xml.hasError());
    EXPECT_EQ(remarks, (std::map<int, QString>{{89, notListedNote()}}));
}

// An abort request stops the laying before the next colour; the correction step covers what is left.
TEST_F(BricksTest, AbortedLegoRunIsCompletedByTheCorrection)
{
    session.run->onGauge = [this](int position) {
        if (position >= 1)
            session.run->requestAbort();
    };
    const Picture picture = blocks(100, 60, {Rgb{250, 250, 250}, Rgb{200, 40, 30}, Rgb{20, 90, 170}}, 9);
    run(Kind::Lego, picture, 30);
    session.run->onGauge = nullptr;
    EXPECT_TRUE(session.abortRequested());
    EXPECT_EQ(st().uncoveredCells, 0);
    EXPECT_EQ(cellsOfParts(partsList(session)), 30 * st().BrickRows);
    // Only white (colour 0) was laid by the tiling; the rest are single bricks of the nearest colour.
    for (const PartCount &p : partsList(session))
        if (p.colour != 0) {
            EXPECT_EQ(p.stone, QStringLiteral("3005"));
        }
    session.run->clearAbort();
}

TEST_F(BricksTest, SameSeedSameMinisteckLaying)
{
    const Picture picture = blocks(90, 60, {Rgb{228, 228, 228}, Rgb{25, 25, 25}, Rgb{219, 79, 0}}, 4);
    st().seed = 11;
    run(Kind::Ministeck, picture, 30);
    const std::vector<CellRecord> first = st().CellRecords;
    st().seedings = 0;
    run(Kind::Ministeck, picture, 30);
    EXPECT_EQ(st().CellRecords, first);
}

TEST_F(BricksTest, PictureGoneFromItsFileKeepsThePreviousResult)
{
    run(Kind::Lego, Picture(40, 30), 24);
    const Picture before = st().BrickPicture;
    session.PicturePath = dir.filePath(QStringLiteral("gone.jpg"));
    CreateBrickPatterns(session);
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().contains(QStringLiteral("gone.jpg"))) << host.messages.last().toStdString();
    EXPECT_EQ(st().BrickPicture, before);
}

TEST_F(BricksTest, TooLargeABrickPictureIsRefusedBeforeAnything)
{
    run(Kind::Lego, Picture(40, 30), 24);
    const Picture before = st().BrickPicture;
    session.controls.setValueSilently(QStringLiteral("BrickSize"), 96);
    run(Kind::Lego, Picture(10, 400), 200); // 19200 x 768000 pixels
    ASSERT_FALSE(host.messages.isEmpty());
    EXPECT_TRUE(host.messages.last().contains(QStringLiteral("19200 x 768000"))) << host.messages.last().toStdString();
    EXPECT_EQ(st().BrickPicture, before);
}

} // namespace
} // namespace tg::bricks
