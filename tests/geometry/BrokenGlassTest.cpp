#include "geometry/BrokenGlass.h"

#include "core/CoreSession.h"
#include "raster/KeySort.h"
#include "raster/Random.h"
#include "raster/Resample.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tg::test {
namespace {

using raster::kWhite;
using raster::Picture;
using raster::Rgb;

constexpr Rgb kRed{255, 0, 0};

// Every subsystem's controls and the broken glass box (added here until the core registers it).
session::ControlRegistry glassRegistry()
{
    session::ControlRegistry registry = core::allControls();
    if (!session::ControlModel(registry).find(QStringLiteral("GlassBox")))
        geometry::registerBrokenGlassControls(registry);
    return registry;
}

class RecordingHost : public session::Host
{
public:
    void showResult(const Picture &picture) override { shown = QSize(picture.width(), picture.height()); }
    void fitZoom() override { ++fits; }

    QSize shown;
    int fits = 0;
};

// The box's controls, the window's defaults unless a test says otherwise.
struct Glass
{
    int size = 16, orient = 50, angle = 40, rand = 2, rot = 12, shade = 3;
    bool shadeBox = true, outline = false, frame = false, trim = false;
};

class BrokenGlassTest : public ::testing::Test
{
protected:
    BrokenGlassTest() : session(glassRegistry()) { session.host = &host; }

    void set(const Glass &g)
    {
        session::ControlModel &ui = session.controls;
        ui.setValueSilently(QStringLiteral("SizeBar"), g.size);
        ui.setValueSilently(QStringLiteral("OrientBar"), g.orient);
        ui.setValueSilently(QStringLiteral("AngleBar"), g.angle);
        ui.setValueSilently(QStringLiteral("RandBar"), g.rand);
        ui.setValueSilently(QStringLiteral("RotBar"), g.rot);
        ui.setValueSilently(QStringLiteral("SpinShade"), g.shade);
        ui.setValueSilently(QStringLiteral("ShadeBox"), g.shadeBox);
        ui.setValueSilently(QStringLiteral("OutlineBox"), g.outline);
        ui.setValueSilently(QStringLiteral("FrameBox"), g.frame);
        ui.setValueSilently(QStringLiteral("CBTrim"), g.trim);
    }

    void grid(int cols, int rows, int cellSize, int rim = 0)
    {
        session.grid.GridCols = cols;
        session.grid.GridRows = rows;
        session.grid.CellSize = uint8_t(cellSize);
        session.RimWidth = uint16_t(rim);
    }

    void load(const Picture &picture)
    {
        session.LoadedBitmap = picture;
        session.PictureLoaded = true;
    }

    // One run from a fixed seed, so two runs with the same seed lay the same pieces.
    geometry::BrokenGlassResult run(uint32_t seed, const Picture *mask = nullptr)
    {
        session.randomSeed = seed;
        session.reseedCount = 0;
        session.random.seed(seed);
        return geometry::CreateBrokenGlass(session, mask);
    }

    session::Session session;
    RecordingHost host;
};

// Every pixel's own colour, none of them white.
Picture numbered(int width, int height)
{
    Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.setPixel(x, y, Rgb{uint8_t(2 * x), uint8_t(2 * y), uint8_t(7 * (x + y))});
    return p;
}

int countIf(const Picture &p, bool (*test)(Rgb))
{
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            n += test(p.pixel(x, y));
    return n;
}

// The pieces are laid in the order the key sort leaves equal keys in; the sort itself is held against a
// plain transcription over random keys in the brick tests (BrickSort), which share it.
TEST(BrokenGlassKeySort, LeavesEqualKeysInTheOrderOfTheBrickSort)
{
    // The gap of 4 carries item 5 past items 2..4 of the same key: the sort is not stable, and the
    // order it leaves is the order the pieces are laid in.
    std::vector<int> keys{0, 2, 1, 1, 1, 1}, items{0, 1, 2, 3, 4, 5};
    raster::SortByKey(keys, items, 5);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(items, (std::vector<int>{0, 5, 2, 3, 4, 1}));
}

TEST_F(BrokenGlassTest, SizesFollowTheControlsAndTheGrid)
{
    struct Case
    {
        int cols, rows, cell, rim, size, orient, rand;
        geometry::BrokenGlassSizes expected; // q, n, r, s, mx, my, h, hr, a
    };
    const Case cases[] = {
        {120, 120, 10, 0, 16, 50, 0, {12, 12, 100, 100, 0, 0, 0, 0, 1.0}},
        {120, 120, 10, 0, 16, 0, 0, {12, 6, 100, 200, 0, 0, 0, 0, 2.0}},   // twice as high as wide
        {120, 120, 10, 0, 16, 100, 0, {6, 12, 200, 100, 0, 0, 0, 0, 0.5}}, // half as high, fewer across
        {120, 120, 10, 0, 0, 50, 0, {50, 50, 24, 24, 0, 0, 0, 0, 1.0}},
        {120, 120, 10, 0, 0, 100, 0, {25, 50, 48, 24, 0, 0, 0, 0, 0.5}},
        {120, 120, 10, 0, 25, 50, 0, {5, 5, 240, 240, 0, 0, 0, 0, 1.0}},
        // Margins: the half diagonal beyond the half side, plus the random reach; rims halve to even.
        {120, 120, 10, 27, 16, 50, 10, {12, 12, 100, 100, 71, 71, 27, 14, 1.0}},
        {120, 120, 10, 25, 16, 50, 2, {12, 12, 100, 100, 31, 31, 25, 12, 1.0}},
        {100, 70, 10, 0, 16, 50, 0, {12, 8, 83, 88, 0, 0, 0, 0, 1.0}}, // 87.5 rounds to 88
        {100, 70, 10, 4, 16, 70, 5, {9, 9, 111, 78, 40, 49, 4, 2, 50.0 / 70}},
        {400, 1, 5, 0, 16, 50, 3, {12, 1, 167, 5, 25, 82, 0, 0, 1.0}}, // one row: the margins follow the
                                                                       // width
        // Degenerate grids still give whole pieces of at least a pixel.
        {1, 80, 5, 0, 0, 50, 0, {5, 400, 1, 1, 0, 0, 0, 0, 1.0}},
        {1, 400, 1, 0, 16, 50, 0, {1, 400, 1, 1, 0, 0, 0, 0, 1.0}},
        {0, 0, 0, 0, 25, 100, 10, {1, 1, 1, 1, 0, 0, 0, 0, 0.5}},
    };
    for (const Case &c : cases) {
        grid(c.cols, c.rows, c.cell, c.rim);
        set(Glass{.size = c.size, .orient = c.orient, .rand = c.rand});
        const geometry::BrokenGlassSizes z = geometry::brokenGlassSizes(session);
        const geometry::BrokenGlassSizes &e = c.expected;
        EXPECT_EQ(std::tie(z.q, z.n, z.r, z.s, z.mx, z.my, z.h, z.hr),
                  std::tie(e.q, e.n, e.r, e.s, e.mx, e.my, e.h, e.hr))
            << c.cols << "x" << c.rows << "x" << c.cell << " size " << c.size << " orient " << c.orient
            << " rand " << c.rand;
        EXPECT_DOUBLE_EQ(z.a, e.a) << "orient " << c.orient;
    }
}

TEST_F(BrokenGlassTest, ValueLabelsFollowTheirSlidersAndSitAfterThem)
{
    struct Case
    {
        int size, orient, angle, rand, rot;
        const char *sizeText, *ratioText;
    };
    for (const Case c : {Case{16, 50, 40, 2, 12, "64", "1.0"}, Case{0, 0, 0, 0, 0, "0", "2.0"},
                         Case{25, 100, 100, 10, 45, "100", "0.5"}, Case{3, 70, 7, 1, 9, "12", "0.7"}}) {
        set(Glass{.size = c.size, .orient = c.orient, .angle = c.angle, .rand = c.rand, .rot = c.rot});
        session.refreshValueLabels();
        const session::ControlModel &ui = session.controls;
        EXPECT_EQ(ui.at(QStringLiteral("SizeLbl")).caption, QLatin1String(c.sizeText));
        EXPECT_EQ(ui.at(QStringLiteral("OrientLbl")).caption, QLatin1String(c.ratioText));
        EXPECT_EQ(ui.at(QStringLiteral("AngleLbl")).caption, QString::number(c.angle));
        EXPECT_EQ(ui.at(QStringLiteral("RandLbl")).caption, QString::number(c.rand));
        EXPECT_EQ(ui.at(QStringLiteral("RotLbl")).caption, QString::number(c.rot));
    }
    // In the box, each slider comes between its caption and its value label.
    std::vector<const session::Control *> box;
    for (const session::Control *c : session.controls.all())
        if (c->panel == QLatin1String("GlassBox"))
            box.push_back(c);
    const std::pair<const char *, const char *> sliders[] = {{"SizeBar", "SizeLbl"},
                                                             {"OrientBar", "OrientLbl"},
                                                             {"AngleBar", "AngleLbl"},
                                                             {"RandBar", "RandLbl"},
                                                             {"RotBar", "RotLbl"}};
    for (const auto &[slider, label] : sliders) {
        const auto at =
            std::find_if(box.begin(), box.end(), [&](auto *c) { return c->name == QLatin1String(slider); });
        ASSERT_TRUE(at > box.begin() && at + 1 < box.end()) << slider;
        EXPECT_EQ((*(at - 1))->kind, session::ControlKind::Label) << slider;
        EXPECT_FALSE((*(at - 1))->caption.isEmpty()) << slider;
        EXPECT_EQ((*(at + 1))->name, QLatin1String(label)) << slider;
    }
}

TEST_F(BrokenGlassTest, WithoutRandomPlacementThePiecesKeepTheirGridPlaces)
{
    // 120 x 90 in pieces of 10 x 10, from a picture half that size; a rim of 6 shifts everything by 3.
    // Shade, rotation and mask must not matter here, and the canvas has no margins.
    const Picture source = numbered(60, 45);
    const Picture working = raster::resample(source, 120, 90);
    const Picture black(10, 10, raster::kBlack);
    for (const bool outline : {false, true}) {
        load(source);
        grid(12, 9, 10, 6);
        set(Glass{.angle = 0, .rand = 0, .rot = 45, .shadeBox = true, .outline = outline, .frame = true});
        const geometry::BrokenGlassResult made = run(3, &black);
        EXPECT_EQ(std::tie(made.pieces, made.across, made.down), std::make_tuple(108, 12, 9));
        const Picture &result = session.ResultBitmap;
        ASSERT_EQ(QSize(result.width(), result.height()), QSize(126, 96));
        int wrong = 0;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 126; ++x) {
                const int u = x - 3, v = y - 3;
                Rgb expected = kWhite;
                if (working.contains(u, v) &&
                    !(outline && (u % 10 == 0 || u % 10 == 9 || v % 10 == 0 || v % 10 == 9)))
                    expected = working.pixel(u, v);
                wrong += result.pixel(x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << "outline " << outline;
    }
}

TEST_F(BrokenGlassTest, ClippedEdgePieceIsStretchedToTheWholePiece)
{
    // 114 x 86 in pieces of 10 x 10: the last column is cut from 4 columns of the picture and the last
    // row from 6 rows, each stretched over the whole 10 pixels. The rim of 12 leaves room to see it all.
    const Picture source = numbered(114, 86);
    load(source);
    grid(114, 86, 1, 12);
    set(Glass{.angle = 0, .rand = 0});
    run(9);
    const geometry::BrokenGlassSizes z = geometry::brokenGlassSizes(session);
    ASSERT_EQ(std::tie(z.q, z.n, z.r, z.s), std::make_tuple(12, 9, 10, 10));
    const Picture &result = session.ResultBitmap;
    ASSERT_EQ(QSize(result.width(), result.height()), QSize(126, 98));
    // The picture's red is twice its column, its green twice its row.
    std::vector<int> columns, rows;
    std::set<int> rowOfColumns, columnOfRows;
    for (int j = 0; j < 10; ++j) {
        const Rgb across = result.pixel(116 + j, 86 + 5), down = result.pixel(116 + 5, 86 + j);
        columns.push_back(across.r / 2);
        rows.push_back(down.g / 2);
        rowOfColumns.insert(across.g / 2);
        columnOfRows.insert(down.r / 2);
    }
    EXPECT_EQ(rowOfColumns.size(), 1u);
    EXPECT_EQ(columnOfRows.size(), 1u);
    EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end()));
    EXPECT_EQ(std::set<int>(columns.begin(), columns.end()), (std::set<int>{110, 111, 112, 113}));
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(std::set<int>(rows.begin(), rows.end()), (std::set<int>{80, 81, 82, 83, 84, 85}));
}

TEST_F(BrokenGlassTest, TrimWhiteCropsThePaperRoundTheLaidPieces)
{
    struct Case
    {
        const char *what;
        Glass glass;
    };
    const Case cases[] = {
        {"moved pieces", Glass{.rand = 10, .rot = 0, .shadeBox = false}},
        {"turned and shaded pieces", Glass{.rand = 10, .rot = 20, .shade = 8, .shadeBox = true}},
    };
    for (const Case &c : cases) {
        load(Picture(40, 30, Rgb{200, 100, 50}));
        grid(40, 30, 5, 8);
        Glass g = c.glass;
        set(g);
        run(21);
        const Picture untrimmed = session.ResultBitmap;
        g.trim = true;
        set(g);
        run(21);
        const Picture &trimmed = session.ResultBitmap;

        int left = untrimmed.width(), right = -1, top = untrimmed.height(), bottom = -1;
        for (int y = 0; y < untrimmed.height(); ++y)
            for (int x = 0; x < untrimmed.width(); ++x)
                if (untrimmed.pixel(x, y) != kWhite) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GT(left + top + (untrimmed.width() - 1 - right) + (untrimmed.height() - 1 - bottom), 0)
            << c.what << ": the untrimmed result has margins";
        EXPECT_TRUE(trimmed == untrimmed.copy(left, top, right + 1, bottom + 1)) << c.what;
        EXPECT_EQ(host.shown, QSize(trimmed.width(), trimmed.height())) << c.what;
    }
}

TEST_F(BrokenGlassTest, ExtremeControlsOnTinyAndLopsidedPicturesStayInside)
{
    // Every slider and the spin edit at either end of its range, the check boxes in turn, on pictures of
    // one pixel, one column and one row, and on a grid of no cells. The sanitizer build checks the memory.
    struct Shape
    {
        QSize picture;
        int cols, rows, cell;
    };
    const Shape shapes[] = {
        {{1, 1}, 40, 40, 5}, {{1, 2000}, 1, 80, 5}, {{2000, 1}, 80, 1, 5}, {{3, 2}, 0, 0, 0}};
    const Picture mask(3, 2, raster::kBlack);
    for (const Shape &shape : shapes) {
        load(numbered(shape.picture.width(), shape.picture.height()));
        grid(shape.cols, shape.rows, shape.cell, 3);
        for (int bits = 0; bits < 64; ++bits) {
            const auto end = [bits](int bit, int low, int high) { return bits & (1 << bit) ? high : low; };
            const Glass g{end(0, 0, 25), end(1, 0, 100), end(2, 0, 100), end(3, 0, 10), end(4, 0, 45),
                          end(5, 1, 8),  bits % 2 == 0,  bits % 3 == 0,  bits % 4 < 2,  bits % 5 < 3};
            set(g);
            const geometry::BrokenGlassSizes z = geometry::brokenGlassSizes(session);
            const geometry::BrokenGlassResult made = run(uint32_t(bits), &mask);
            const std::string what = std::to_string(shape.picture.width()) + "x" +
                                     std::to_string(shape.picture.height()) + " bits " + std::to_string(bits);
            EXPECT_EQ(made.pieces, z.q * z.n) << what;
            EXPECT_GE(z.r, 1) << what;
            EXPECT_GE(z.s, 1) << what;
            const int64_t width = std::max(1, shape.cols * shape.cell) + 2 * z.mx + z.h;
            const int64_t height = std::max(1, shape.rows * shape.cell) + 2 * z.my + z.h;
            const Picture &result = session.ResultBitmap;
            EXPECT_FALSE(result.isEmpty()) << what;
            if (g.trim) {
                EXPECT_LE(result.width(), width) << what;
                EXPECT_LE(result.height(), height) << what;
            } else {
                EXPECT_EQ(QSize(result.width(), result.height()), QSize(int(width), int(height))) << what;
            }
            EXPECT_FALSE(session.Busy) << what;
        }
    }
}

TEST_F(BrokenGlassTest, TurnedPiecesHaveCleanEdges)
{
    // White pieces on white paper leave it white (no dark fringe round a turned piece); red pieces give
    // only red, white and blends of the two along their edges.
    grid(40, 40, 5);
    set(Glass{.rand = 5, .rot = 45, .shadeBox = false});
    load(Picture(50, 50));
    run(4);
    EXPECT_EQ(countIf(session.ResultBitmap, [](Rgb p) { return p != kWhite; }), 0);

    load(Picture(50, 50, kRed));
    run(4);
    const Picture &result = session.ResultBitmap;
    EXPECT_EQ(countIf(result, [](Rgb p) { return p.r < 254 || std::abs(int(p.g) - int(p.b)) > 1; }), 0);
    EXPECT_GT(countIf(result, [](Rgb p) { return p.g > 2 && p.g < 253; }), 100) << "edges are antialiased";
}

TEST_F(BrokenGlassTest, MaskHidesPartOfEveryMovedPiece)
{
    // 400 x 400 in pieces of 33 x 33 moved by at most one pixel (RandBar 1, margins 9, so the pieces start
    // at 4 + 33 (C - 1) +- 1); RotBar 1 lays them as layers without turning them. The mask is black on its
    // left half: the left half of every piece shows the paper, the right half the picture.
    grid(40, 40, 10);
    load(Picture(50, 50, kRed));
    Picture mask(66, 66);
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 33; ++x)
            mask.setPixel(x, y, raster::kBlack);
    const geometry::BrokenGlassSizes z = [&] {
        set(Glass{.rand = 1, .rot = 1, .shadeBox = false, .frame = true});
        return geometry::brokenGlassSizes(session);
    }();
    ASSERT_EQ(std::tie(z.q, z.r, z.s, z.mx, z.my), std::make_tuple(12, 33, 33, 9, 9));

    struct Case
    {
        bool frame;
        const Picture *mask;
        Rgb leftHalf;
    };
    for (const Case c : {Case{true, &mask, kWhite}, Case{false, &mask, kRed}, Case{true, nullptr, kRed}}) {
        set(Glass{.rand = 1, .rot = 1, .shadeBox = false, .frame = c.frame});
        run(17, c.mask);
        const Picture &result = session.ResultBitmap;
        for (int R = 1; R <= 12; ++R)
            for (int C = 1; C <= 12; ++C) {
                const int x = 4 + 33 * (C - 1), y = 4 + 33 * (R - 1) + 16;
                EXPECT_EQ(result.pixel(x + 8, y), c.leftHalf)
                    << "piece " << C << "," << R << " frame " << c.frame;
                EXPECT_EQ(result.pixel(x + 25, y), kRed) << "piece " << C << "," << R;
            }
    }

    // A mask that hides everything leaves only the paper.
    const Picture black(5, 5, raster::kBlack);
    set(Glass{.rand = 1, .rot = 1, .shadeBox = false, .frame = true});
    run(17, &black);
    EXPECT_EQ(countIf(session.ResultBitmap, [](Rgb p) { return p != kWhite; }), 0);
}

TEST_F(BrokenGlassTest, ShadowFallsOnPaperAndOnPiecesBelowRight)
{
    // Unturned red pieces (RotBar 0): without shade they are drawn as they are, only red and white. The
    // shade alone makes them layers: grey where the shadow falls on the paper, dark red where a later
    // piece's shadow falls on an earlier one, and none above or left of the pieces (they start 4 pixels in).
    grid(40, 40, 10);
    load(Picture(50, 50, kRed));
    const auto grey = [](Rgb p) { return p.r == p.g && p.g == p.b && p.r < 255; };
    const auto darkRed = [](Rgb p) { return p.r < 255 && p.r > 0 && p.g == 0 && p.b == 0; };

    set(Glass{.rand = 1, .rot = 0, .shade = 3, .shadeBox = false});
    run(8);
    EXPECT_EQ(countIf(session.ResultBitmap, [](Rgb p) { return p != kWhite && p != kRed; }), 0);

    set(Glass{.rand = 1, .rot = 0, .shade = 3, .shadeBox = true});
    run(8);
    const Picture &result = session.ResultBitmap;
    EXPECT_GT(countIf(result, grey), 12 * 33);
    EXPECT_GT(countIf(result, darkRed), 100);
    for (int k = 0; k < result.width(); ++k) {
        for (int edge = 0; edge < 3; ++edge) {
            EXPECT_EQ(result.pixel(edge, std::min(k, result.height() - 1)), kWhite) << "left, " << k;
            EXPECT_EQ(result.pixel(k, edge), kWhite) << "top, " << k;
        }
    }
    // Past the last column of pieces the shadow still shows.
    int shadedRight = 0;
    for (int y = 0; y < result.height(); ++y)
        shadedRight += grey(result.pixel(4 + 12 * 33 + 3, y));
    EXPECT_GT(shadedRight, 200);
}

TEST_F(BrokenGlassTest, RunHoldsBusyReportsEveryPieceAndIsRepeatableFromASeed)
{
    grid(30, 20, 10);
    set(Glass{});
    std::vector<int> gauge;
    int maximum = 0;
    bool busyThroughout = true;
    session::RunControl control, *own = session.run;
    control.onGaugeMaximum = [&](int m) { maximum = m; };
    control.onGauge = [&](int p) { gauge.push_back(p); };
    control.onProcessEvents = [&] { busyThroughout = busyThroughout && session.Busy; };
    session.run = &control;

    // Without a picture nothing happens.
    session.ResultBitmap = Picture(7, 7);
    EXPECT_EQ(run(1).pieces, 0);
    EXPECT_EQ(session.ResultBitmap.width(), 7);
    EXPECT_TRUE(gauge.empty());
    EXPECT_EQ(host.fits, 0);

    load(numbered(90, 60));
    for (const bool busyBefore : {false, true}) {
        session.Busy = busyBefore;
        gauge.clear();
        const geometry::BrokenGlassResult made = run(1);
        EXPECT_EQ(session.Busy, busyBefore) << "Busy is given back as it was";
        EXPECT_TRUE(busyThroughout);
        EXPECT_EQ(maximum, made.pieces);
        ASSERT_EQ(int(gauge.size()), made.pieces + 1);
        for (int i = 0; i < made.pieces; ++i)
            EXPECT_EQ(gauge[size_t(i)], i + 1);
        EXPECT_EQ(gauge.back(), 0) << "the gauge is reset at the end";
    }
    EXPECT_EQ(host.fits, 2);
    EXPECT_EQ(host.shown, QSize(session.ResultBitmap.width(), session.ResultBitmap.height()));

    const Picture first = session.ResultBitmap;
    run(1);
    EXPECT_TRUE(session.ResultBitmap == first) << "the same seed lays the same pieces";
    run(2);
    EXPECT_FALSE(session.ResultBitmap == first);
    session.run = own;
}

} // namespace
} // namespace tg::test
