#include "core/CoreSession.h"
#include "geometry/MotifGenerator.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <QPoint>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tg::test {
namespace {

using raster::Picture;

// Every subsystem's controls and the generator's panel (added here until the core registers it).
session::ControlRegistry generatorRegistry()
{
    session::ControlRegistry registry = core::allControls();
    if (!session::ControlModel(registry).find(QStringLiteral("MathBox")))
        geometry::registerGeneratorControls(registry);
    return registry;
}

class RecordingHost : public session::Host
{
public:
    void showPreview(const QString &name, const Picture &picture) override
    {
        previews << name;
        if (onPreview)
            onPreview();
        lastPreview = picture;
    }
    void showResult(const Picture &picture) override { shownSize = {picture.width(), picture.height()}; }
    void fitZoom() override { ++fits; }

    QStringList previews;
    Picture lastPreview;
    QSize shownSize;
    int fits = 0;
    std::function<void()> onPreview;
};

struct Slot
{
    int k;
    int type;
    int length;
    int intensity;
};

class GeneratorTest : public ::testing::Test
{
protected:
    GeneratorTest() : session(generatorRegistry()) { session.host = &host; }

    void set(const QString &name, double value) { session.controls.setValueSilently(name, value); }
    void slot(const Slot &s, bool on = true)
    {
        set(QStringLiteral("CBPat%1").arg(s.k), on);
        set(QStringLiteral("PatBox%1").arg(s.k), s.type);
        set(QStringLiteral("LenBar%1").arg(s.k), s.length);
        set(QStringLiteral("IntBar%1").arg(s.k), s.intensity);
    }
    std::vector<QPoint> motif()
    {
        const geometry::MotifState &st = geometry::motifState(session);
        return std::vector<QPoint>(st.Motif.begin() + 1, st.Motif.begin() + 1 + st.MotifCount);
    }
    // A tiling square of side `side` at A5 with DensBar q and arrangement k.
    int tile(int side, int q, int k, int paper = 0)
    {
        session.grid.CellSize = 10;
        session.grid.GridCols = side / 10;
        set(QStringLiteral("DensBar"), q);
        set(QStringLiteral("GeomBox"), k);
        set(QStringLiteral("PaperBox"), paper);
        return geometry::TileMotif(session);
    }

    RecordingHost host;
    session::Session session;
};

// Points as "x,y x,y ..." so a failure reads as numbers.
std::string text(const std::vector<QPoint> &points)
{
    std::string out;
    for (const QPoint &p : points) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(p.x());
        out += ',';
        out += std::to_string(p.y());
    }
    return out;
}

::testing::AssertionResult samePicture(const Picture &actual, const Picture &expected)
{
    if (actual.width() != expected.width() || actual.height() != expected.height())
        return ::testing::AssertionFailure() << actual.width() << " x " << actual.height() << " instead of "
                                             << expected.width() << " x " << expected.height();
    int differ = 0;
    QPoint first;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (!(actual.pixel(x, y) == expected.pixel(x, y)) && differ++ == 0)
                first = QPoint(x, y);
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differ << " pixels differ, the first at " << first.x() << "," << first.y();
}

int countNot(const Picture &p, raster::Rgb colour)
{
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            n += !(p.pixel(x, y) == colour);
    return n;
}

TEST(GeneratorPanel, HeadingsAndLabelsPrecedeTheirControlsAndInteractiveControlsHaveHints)
{
    const session::ControlModel model(generatorRegistry());
    std::vector<const session::Control *> panel;
    for (const session::Control *c : model.all())
        if (c->panel == QLatin1String("MathBox"))
            panel.push_back(c);
    ASSERT_FALSE(panel.empty());
    auto before = [&](const QString &name) -> const session::Control * {
        for (size_t i = 1; i < panel.size(); ++i)
            if (panel[i]->name == name)
                return panel[i - 1];
        return nullptr;
    };
    // The slots are rows under three column headings; the arrangement and density have their labels.
    struct Named
    {
        QString control, label, caption;
    };
    const std::vector<Named> named = {
        {QStringLiteral("Label25"), QStringLiteral("Label24"), QStringLiteral("Type")},
        {QStringLiteral("Label26"), QStringLiteral("Label25"), QStringLiteral("Length")},
        {QStringLiteral("CBPat1"), QStringLiteral("Label26"), QStringLiteral("Intensity")},
        {QStringLiteral("GeomBox"), QStringLiteral("Label28"), QStringLiteral("Repeat shape")},
        {QStringLiteral("DensBar"), QStringLiteral("Label29"), QStringLiteral("Density")}};
    for (const Named &n : named) {
        const session::Control *label = before(n.control);
        ASSERT_NE(label, nullptr) << n.control.toStdString();
        EXPECT_EQ(label->name, n.label) << n.control.toStdString();
        EXPECT_EQ(label->kind, session::ControlKind::Label) << n.control.toStdString();
        EXPECT_EQ(label->caption, n.caption) << n.control.toStdString();
    }
    for (int k = 1; k <= geometry::kMotifSlots; ++k) {
        const QString n = QString::number(k);
        EXPECT_EQ(before(QStringLiteral("PatBox") + n)->name, QStringLiteral("CBPat") + n);
        EXPECT_EQ(before(QStringLiteral("LenBar") + n)->name, QStringLiteral("PatBox") + n);
        EXPECT_EQ(before(QStringLiteral("IntBar") + n)->name, QStringLiteral("LenBar") + n);
    }
    for (const session::Control *c : panel) {
        if (c->kind == session::ControlKind::Label)
            continue;
        EXPECT_TRUE(c->hint.endsWith(QLatin1Char('.')) && !c->hint.contains(QLatin1String(". ")) &&
                    c->hint.size() <= 120)
            << c->name.toStdString() << ": " << c->hint.toStdString();
    }
    EXPECT_EQ(model.at(QStringLiteral("PatBox1")).items.size(), 5);
    EXPECT_EQ(model.at(QStringLiteral("MathBox")).panel, QLatin1String("PatPanel4"));
}

TEST_F(GeneratorTest, AllSlotsOffGiveAnEmptyMotifAndAWhiteTiling)
{
    // Shapes chosen but switched off draw nothing.
    for (int k = 1; k <= 6; ++k)
        slot({k, 1 + k % 4, 12, 12}, false);
    geometry::DrawMotif(session, QSize(240, 200));
    EXPECT_TRUE(motif().empty());
    EXPECT_EQ(host.previews, QStringList{QStringLiteral("DrawImage")});
    EXPECT_TRUE(samePicture(host.lastPreview, Picture(240, 200, raster::kWhite)));

    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(tile(200, 4, k), 121) << k;
        EXPECT_TRUE(samePicture(session.DrawBitmap, Picture(200, 200, raster::kWhite))) << k;
    }
    EXPECT_EQ(host.shownSize, QSize(200, 200));
    EXPECT_EQ(host.fits, 4);
}

TEST_F(GeneratorTest, TurnAndLineWithoutTurnDrawsAHundredPixelsDownFromTheCentre)
{
    slot({4, 1, 0, 25});
    geometry::DrawMotif(session, QSize(241, 300));
    EXPECT_EQ(text(motif()), "0,100");

    const Picture &p = host.lastPreview;
    const int cx = 120, cy = 150;
    for (int y = cy; y < cy + 100; ++y)
        EXPECT_EQ(p.pixel(cx, y), raster::kBlack) << y;
    // A pen of width 2: nothing further than its round ends reach.
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.pixel(x, y) == raster::kBlack) {
                EXPECT_TRUE(std::abs(x - cx) <= 2 && y >= cy - 2 && y <= cy + 102) << x << "," << y;
            }
}

TEST_F(GeneratorTest, ArcOfIntensityZeroIsADecagonOfEightPixelSteps)
{
    slot({1, 2, 10, 0});
    geometry::DrawMotif(session, QSize(200, 200));
    const std::vector<QPoint> points = motif();
    ASSERT_EQ(points.size(), 10u);
    // Turning 36 degrees before each 8-pixel step, rounded to whole pixels.
    const std::vector<QPoint> steps = {{5, 6},   {8, 2},   {8, -2}, {5, -6}, {0, -8},
                                       {-5, -6}, {-8, -2}, {-8, 2}, {-5, 6}, {0, 8}};
    QPoint at;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(text({points[i] - at}), text({steps[i]})) << "step " << i + 1;
        at = points[i];
    }
    EXPECT_EQ(text({points.back()}), "0,0") << "the decagon closes";
}

// Points of one motif drawn on a picture, relative to its centre.
struct MotifCase
{
    const char *what;
    std::vector<Slot> used;
    QSize size;
    std::vector<QPoint> points;
};

TEST_F(GeneratorTest, ShapesFollowTheTurtleAndEndAtThePictureEdge)
{
    const MotifCase cases[] = {
        // Wave: along the heading (down) one unit per step, across it sin(36 u degrees) x L.
        {"wave",
         {{1, 3, 4, 1}},
         {200, 200},
         {{0, 0}, {-2, 1}, {-4, 2}, {-4, 3}, {-2, 4}, {0, 5}, {2, 6}, {4, 7}, {4, 8}, {2, 9}, {0, 10}}},
        // Zigzag: between the axis and L to either side; sin of the half turn rounds to 0.
        {"zigzag", {{1, 4, 4, 2}}, {200, 200}, {{0, 0}, {-4, 2}, {0, 4}, {4, 6}, {0, 8}}},
        // A turn of a fifth and a 20-pixel line, then a zigzag from its end along the new heading;
        // unchecked slots between are skipped.
        {"carried on", {{2, 1, 5, 5}, {5, 4, 4, 1}}, {200, 200}, {{19, 6}, {19, 6}, {20, 10}, {23, 7}}},
        // Arc steps of 20: the second lands on x = 61, which is outside a picture 60 wide and inside
        // one 61 wide (only x > width is outside); the shape ends at the first outside point.
        {"edge 60", {{1, 2, 25, 0}}, {60, 60}, {{12, 16}}},
        {"edge 61", {{1, 2, 25, 0}}, {61, 60}, {{12, 16}, {31, 22}}},
    };
    for (const MotifCase &c : cases) {
        for (int k = 1; k <= 6; ++k)
            slot({k, 1, 0, 25}, false);
        for (const Slot &s : c.used)
            slot(s);
        geometry::DrawMotif(session, c.size);
        EXPECT_EQ(text(motif()), text(c.points)) << c.what;
    }
}

TEST_F(GeneratorTest, ACallMadeWhileTheMotifIsDrawnIsIgnored)
{
    slot({1, 1, 0, 10});
    host.onPreview = [this] { geometry::DrawMotif(session, QSize(10, 10)); };
    geometry::DrawMotif(session, QSize(100, 100));
    EXPECT_EQ(host.previews.size(), 1);
    EXPECT_EQ(text(motif()), "0,40");
    EXPECT_EQ(session.state<geometry::MotifState>().picture.width(), 100);
    // The guard is down again afterwards.
    host.onPreview = nullptr;
    geometry::DrawMotif(session, QSize(90, 90));
    EXPECT_EQ(session.state<geometry::MotifState>().picture.width(), 90);
}

// The expected tiling of a motif that is one vertical line `length` pixels down from its start:
// tiles every S/q pixels from two before the square to four beyond, even rows shifted half a step.
Picture verticalLineTiles(int S, int q, int length, bool brick)
{
    Picture p(S, S, raster::kWhite);
    for (int a = -2; a <= q + 4; ++a)
        for (int b = -2; b <= q + 4; ++b) {
            const int x = a * S / q + (brick && b % 2 == 0 ? S / q / 2 : 0);
            for (int y = b * S / q; y < b * S / q + length; ++y)
                if (p.contains(x, y))
                    p.setPixel(x, y, raster::kBlack);
        }
    return p;
}

TEST_F(GeneratorTest, DensityFourLays121TilesSquareUnshiftedBrickEvenRowsByHalfAStep)
{
    slot({1, 1, 0, 5}); // one line of 20 pixels straight down
    geometry::DrawMotif(session, QSize(100, 100));
    ASSERT_EQ(text(motif()), "0,20");
    for (const bool brick : {false, true}) {
        EXPECT_EQ(tile(200, 4, brick ? 1 : 0), 121);
        EXPECT_TRUE(samePicture(session.DrawBitmap, verticalLineTiles(200, 4, 20, brick)))
            << (brick ? "brick" : "square");
    }
}

TEST_F(GeneratorTest, TilesGrowWithThePaper)
{
    slot({1, 1, 0, 5});
    geometry::DrawMotif(session, QSize(100, 100));
    // The 20-pixel line at A5 .. A0, scaled by the paper's long side over 1240 and rounded.
    const int lengths[] = {20, 28, 40, 57, 80, 113};
    for (int paper = 0; paper < 6; ++paper) {
        tile(1000, 4, 0, paper);
        const Picture &p = session.DrawBitmap;
        int run = 0;
        while (run < p.height() && p.pixel(0, run) == raster::kBlack)
            ++run;
        EXPECT_EQ(run, lengths[paper]) << "paper " << paper;
    }
}

// True when every black pixel of `shifted` away from the border lies within `reach` pixels (either
// axis) of a black pixel of `regular`.
bool withinReach(const Picture &shifted, const Picture &regular, int reach)
{
    for (int y = reach; y < shifted.height() - reach; ++y)
        for (int x = reach; x < shifted.width() - reach; ++x) {
            if (!(shifted.pixel(x, y) == raster::kBlack))
                continue;
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx)
                    near = regular.pixel(x + dx, y + dy) == raster::kBlack;
            if (!near)
                return false;
        }
    return true;
}

TEST_F(GeneratorTest, RandomArrangementsShiftTilesByAQuarterOfTheirHalfSizeAtMost)
{
    session.randomSeed = 7;
    slot({1, 2, 10, 0}); // the decagon: 26 x 24 pixels, so the shifts stay within 13/4 and 12/4
    geometry::DrawMotif(session, QSize(200, 200));
    for (const int regularK : {0, 1}) {
        tile(300, 5, regularK);
        const Picture regular = session.DrawBitmap;
        EXPECT_GT(countNot(regular, raster::kWhite), 0);
        tile(300, 5, regularK + 2);
        const Picture first = session.DrawBitmap;
        EXPECT_EQ(tile(300, 5, regularK + 2), 144);
        const Picture second = session.DrawBitmap;
        EXPECT_FALSE(first == regular) << regularK;
        EXPECT_FALSE(first == second) << "each tiling draws fresh shifts";
        EXPECT_TRUE(withinReach(first, regular, 2)) << regularK;
        EXPECT_TRUE(withinReach(regular, first, 2)) << regularK;
    }
}

TEST_F(GeneratorTest, FeelingLuckyKeepsToItsRangesAndLeavesTheSwitches)
{
    for (int k = 1; k <= 6; ++k)
        set(QStringLiteral("CBPat%1").arg(k), k % 2);
    int clicks = 0, changes = 0;
    session.controls.at(QStringLiteral("PatBox3")).onClick = [&](session::Control &) { ++clicks; };
    session.controls.at(QStringLiteral("IntBar6")).onChange = [&](session::Control &) { ++changes; };

    int seen[5][2] = {}; // per type: lowest and highest value met
    for (int t = 0; t < 5; ++t)
        seen[t][0] = 99, seen[t][1] = -1;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        session.randomSeed = seed;
        geometry::RandomizeGeometry(session);
        for (int k = 1; k <= 6; ++k) {
            const int type = session.controls.intValue(QStringLiteral("PatBox%1").arg(k));
            ASSERT_GE(type, 1);
            ASSERT_LE(type, 4);
            for (const char *bar : {"LenBar", "IntBar"}) {
                const int v = session.controls.intValue(QString::fromLatin1(bar) + QString::number(k));
                seen[type][0] = std::min(seen[type][0], v);
                seen[type][1] = std::max(seen[type][1], v);
            }
            EXPECT_EQ(session.controls.checked(QStringLiteral("CBPat%1").arg(k)), k % 2 == 1);
        }
    }
    for (int type = 1; type <= 4; ++type) {
        EXPECT_EQ(seen[type][0], 5) << type;
        EXPECT_EQ(seen[type][1], type <= 2 ? 24 : 8) << type;
    }
    EXPECT_EQ(clicks, 400); // a combo box fires on every index set from code
    EXPECT_GT(changes, 0);
}

} // namespace
} // namespace tg::test
