/*
 * Drives the pendulum drawings through a session built the way the application builds one, with a
 * recording host in place of the window. Tests set controls by name, draw a preview or a big
 * graph, and then check the state returned by state(session): point counts, bounding box, drawing
 * and shown picture. Each fixture wires the pendulum controls into a fresh session before
 * InitPendulumDrawing, the same order the other sessions in this file use. The harmonograph,
 * pintograph, render frame, settings block, colour presets file and SVG export are covered in
 * turn.
 */
#include "pendulum/Pendulum.h"

#include "core/CoreSession.h"
#include "raster/Canvas.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tg::pendulum {
namespace {

using raster::Picture;
using raster::Rgb;

// Records what the drawings tell the user and shows.
class RecordingHost : public session::Host
{
public:
    // Keeps every message text in the order it arrived, so a test can count how many a single
    // action produced.
    void showMessage(session::MessageType, const QString &text) override { messages << text; }
    // Stores the picture last shown and counts the calls; tests take the count before and after an
    // action to learn how many redraws it caused.
    void showResult(const raster::Picture &p) override
    {
        shown = p;
        ++results;
    }
    QStringList messages;
    Picture shown;
    int results = 0;
};

class PendulumTest : public ::testing::Test
{
protected:
    // Builds a ready harmonograph session whose pictures folder lives in the temporary directory,
    // so big graphs saved during a test land there and vanish with it.
    PendulumTest()
    {
        session.host = &host;
        session.folders.pictures = dir.filePath(QStringLiteral("pictures"));
        // The folder is made here because the big-graph test reads HarmonoGraph.jpg back from it.
        QDir().mkpath(session.folders.pictures);
        session.FormReady = true;
        // Type 15 is the harmonograph and 16 the pintograph, as the anti-aliasing test's choice of
        // canvas function shows.
        session.grid.GeometryType = 15;
        // Controls are wired first so that InitPendulumDrawing finds them when it sets their start
        // values.
        wirePendulum(session);
        InitPendulumDrawing(session);
    }

    // Changes a control without the reactions of userSetValue, which the redraw test shows draws a
    // preview, so tests using this helper call preview() themselves.
    void set(const char *name, double value)
    {
        session.controls.setValueSilently(QString::fromLatin1(name), value);
    }
    PendulumState &st() { return state(session); }
    const std::vector<QPoint> &points() { return st().PendulumPoints; }
    // Half the scale-1 harmonograph canvas, using integer division, so an odd width rounds down.
    QPoint centre() const
    {
        const QSize c = harmonographCanvas(session, 1);
        return {c.width() / 2, c.height() / 2};
    }
    void preview() { RedrawPendulumFigure(session); }

    QTemporaryDir dir;
    RecordingHost host;
    core::CoreSession session;
};

// --- Harmonograph -----------------------------------------------------------------------------------

TEST_F(PendulumTest, WithEveryPendulumStillEveryPointIsTheCentreAlsoWithFillOut)
{
    // With all four pendulum boxes unticked nothing swings, so every point must sit on the centre;
    // with fill-out on, stretching a figure of zero size must not move or scatter it either.
    for (const char *box : {"CB1", "CB2", "CB3", "CB4"})
        set(box, 0);
    for (bool fillOut : {false, true}) {
        set("CBBound", fillOut);
        preview();
        // The start settings give 1000 points, which matches the PointTop of 999 checked in the
        // other tests.
        ASSERT_EQ(points().size(), 1000u) << fillOut;
        for (const QPoint &p : points())
            ASSERT_EQ(p, centre()) << "fill-out " << fillOut;
    }
}

TEST_F(PendulumTest, PointCountFollowsAmountAndSubSteps)
{
    struct Case
    {
        int amount;
        bool noInterpolation;
        int scale;
        int top;
    };
    // The expected tops fit amount × sub-steps rounded down to a multiple of 3: 496 gives 495, 496
    // × 6 = 2976 stays, and 1000 × 8 = 8000 drops to 7998; with interpolation off there is one
    // sub-step, so a scale of 6 adds nothing.
    const Case cases[] = {
        {496, true, 1, 495},   {1000, true, 1, 999},   {496, true, 6, 495},
        {496, false, 6, 2976}, {1000, false, 8, 7998},
    };
    for (const Case &c : cases) {
        set("Amount", c.amount);
        set("CBInterPol", c.noInterpolation);
        // harmonographPoints is called directly, so the scale and sub-steps it reads are set by
        // hand: one sub-step without interpolation, otherwise one per scale step.
        st().GraphScale = c.scale;
        st().SubSteps = c.noInterpolation ? 1 : c.scale;
        harmonographPoints(session, harmonographCanvas(session, c.scale));
        EXPECT_EQ(st().PointTop, c.top) << c.amount << " " << c.noInterpolation << " x" << c.scale;
        EXPECT_EQ(points().size(), size_t(c.top + 1));
        // A top divisible by 3 gives 3n + 1 points, the count a chain of cubic Bézier segments
        // takes.
        EXPECT_EQ(st().PointTop % 3, 0);
    }
    st().GraphScale = 1;
}

TEST_F(PendulumTest, PenPendulumsMixedAtFortyFiveDegreesDrawOneDiagonal)
{
    set("Angl1", 45);
    set("CB3", 0);
    set("CB4", 0);
    set("Freq2", 7); // the two pen pendulums differ, so only the mixing puts them on the diagonal
    set("Ampl2", 60);
    preview();
    const QPoint c = centre();
    int off = 0;
    // Counts points whose x offset from the centre differs from the y offset; on the 45° diagonal
    // both offsets are equal for every point.
    for (const QPoint &p : points())
        off += (p.x() - c.x()) != (p.y() - c.y());
    EXPECT_EQ(off, 0);
    // Checks that the figure spreads more than 50 pixels, so an equal-offset result cannot come
    // from collapsing to the centre.
    EXPECT_GT(st().box.maxX - st().box.minX, 50); // a line, not a dot
}

TEST_F(PendulumTest, FigureRotationTurnsEveryPointAboutTheCentre)
{
    preview();
    const std::vector<QPoint> upright = points();
    set("HarmRotBar", 90);
    preview();
    const QPoint c = centre();
    ASSERT_EQ(points().size(), upright.size());
    // A 90° turn maps an offset (dx, dy) to (−dy, dx): a point 10 px right of the centre, (10, 0),
    // must end at (0, 10), and the order of the points must not change.
    for (size_t i = 0; i < upright.size(); ++i) {
        const QPoint d = upright[i] - c;
        ASSERT_EQ(points()[i] - c, QPoint(-d.y(), d.x())) << i;
    }
}

TEST_F(PendulumTest, SyncedPendulumFollowsItsPartnerAndItsTabHides)
{
    // Ticking Sync1 hides the second pendulum's tab, copies Ampl1 into Ampl2 at once, and then
    // keeps copying later changes.
    session.controls.userSetChecked(QStringLiteral("Sync1"), true);
    EXPECT_FALSE(session.controls.at(QStringLiteral("TabVerA")).visible);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("Ampl2")),
              session.controls.intValue(QStringLiteral("Ampl1")));
    session.controls.userSetValue(QStringLiteral("Ampl1"), 180);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("Ampl2")), 180);
    // The label shows the amplitude divided by 2.5: 180 / 2.5 = 72.
    EXPECT_EQ(session.controls.at(QStringLiteral("HarmLbl1")).caption, QStringLiteral("72")); // 180 / 2.5
    session.controls.userSetChecked(QStringLiteral("Sync1"), false);
    EXPECT_TRUE(session.controls.at(QStringLiteral("TabVerA")).visible);
}

TEST_F(PendulumTest, EveryControlChangeRedrawsThePreview)
{
    const int before = host.results;
    session.controls.userSetValue(QStringLiteral("Freq3"), 5);
    session.controls.userSetChecked(QStringLiteral("CBBound"), true);
    session.controls.userSetChecked(QStringLiteral("RB3"), true);
    session.controls.userSetValue(QStringLiteral("Angl5"), 36);
    // Four user changes must give exactly four shown results, one redraw each.
    EXPECT_EQ(host.results, before + 4);
    // RB3 belongs to the same radio group as RB2, so ticking it unticks the default style.
    EXPECT_FALSE(session.controls.checked(QStringLiteral("RB2"))); // one style at a time
}

TEST_F(PendulumTest, ExtremeSpinValuesDrawWhatIsFiniteAndSaySoOnce)
{
    // The extremes of int32 are fed to the offset and the rotation angles, each tried with
    // shrinking, steady and growing damping and at scales 1 and 12.
    constexpr double kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    struct Case
    {
        const char *control;
        double value;
    };
    const Case cases[] = {
        {"Offset", kMax}, {"Offset", kMin}, {"Angl1", kMax}, {"Angl2", kMin}, {"Angl5", kMax}};
    for (const Case &c : cases) {
        for (int damping : {-25, 0, 50}) {
            set("Offset", 0);
            set("Angl1", 0);
            set("Angl2", 0);
            set("Angl5", 0);
            set(c.control, c.value);
            for (const char *d : {"Damp1", "Damp2", "Damp3", "Damp4"})
                set(d, damping);
            for (int scale : {1, 12}) {
                st().GraphScale = scale;
                st().SubSteps = scale;
                harmonographPoints(session, harmonographCanvas(session, scale));
                // A drawing may keep no points when nothing along it is finite, but any points it
                // keeps must agree with PointTop.
                EXPECT_TRUE(points().empty() || int(points().size()) == st().PointTop + 1);
                EXPECT_EQ(st().PointTop % 3, 0);
                for (const QPoint &p : points())
                    ASSERT_TRUE(std::abs(p.x()) <= (1 << 30) && std::abs(p.y()) <= (1 << 30)) << c.control;
            }
        }
    }
    st().GraphScale = 1;

    // Growing swings from far along the drawing leave the range: a preview says so once, not at every step.
    set("Offset", 400000);
    for (const char *d : {"Damp1", "Damp2", "Damp3", "Damp4"})
        set(d, -25);
    // The list is cleared so the count covers only these two previews; a single message across
    // both shows the cut-short notice is not sent again.
    host.messages.clear();
    preview();
    preview();
    EXPECT_TRUE(st().cutShort);
    EXPECT_EQ(host.messages.size(), 1) << host.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(PendulumTest, FeelingLuckySetsEveryRandomControlWithinItsDrawAndRedraws)
{
    // A fixed seed makes the twenty rounds reproducible, which the replay below relies on.
    session.randomSeed = 7;
    const auto value = [&](const QString &n) { return session.controls.intValue(n); };
    for (int round = 0; round < 20; ++round) {
        const int before = host.results;
        session.controls.userClick(QStringLiteral("LuckyHarmBtn"));
        EXPECT_EQ(host.results, before + 1);
        for (int n = 1; n <= 4; ++n) {
            const QString i = QString::number(n);
            const int amplitude = value(QStringLiteral("Ampl") + i);
            // The ranges the draws must fall in: amplitudes 60–109 for pendulums 1 and 2, 35–59
            // for 3 and 4; frequency 1–5; phase within ±59; damping −7 to 9.
            EXPECT_TRUE(n <= 2 ? amplitude >= 60 && amplitude < 110 : amplitude >= 35 && amplitude < 60) << n;
            EXPECT_TRUE(value(QStringLiteral("Freq") + i) >= 1 && value(QStringLiteral("Freq") + i) <= 5);
            EXPECT_TRUE(std::abs(value(QStringLiteral("Phas") + i)) <= 59);
            EXPECT_TRUE(value(QStringLiteral("Damp") + i) >= -7 && value(QStringLiteral("Damp") + i) <= 9);
        }
        EXPECT_TRUE(value(QStringLiteral("Amount")) >= 1000 && value(QStringLiteral("Amount")) < 2000);
        EXPECT_TRUE(std::abs(value(QStringLiteral("Angl1"))) <= 59 &&
                    std::abs(value(QStringLiteral("Angl2"))) <= 59);
        // The labels show where the sliders went.
        EXPECT_EQ(session.controls.at(QStringLiteral("HarmLbl13")).caption,
                  QString::number(value(QStringLiteral("Freq1"))));
    }
    // The same seed gives the same figure.
    const std::vector<QPoint> first = points();
    // Both the seed and the reseed counter are reset, so the same sequence of draws repeats and
    // the last figure must match point for point.
    session.randomSeed = 7;
    session.reseedCount = 0;
    for (int round = 0; round < 20; ++round)
        session.controls.userClick(QStringLiteral("LuckyHarmBtn"));
    EXPECT_EQ(points(), first);

    // On the pintograph the same button draws the machine's radii and speeds instead.
    session.grid.GeometryType = 16;
    session.controls.userClick(QStringLiteral("LuckyHarmBtn"));
    EXPECT_GE(value(QStringLiteral("Radius3")), 50); // drawn below the slider's range, kept within it
    EXPECT_LE(value(QStringLiteral("Radius2")), 120);
    EXPECT_GE(value(QStringLiteral("Speed1")), 1);
    EXPECT_LT(value(QStringLiteral("Speed3")), 45);
}

// --- Pintograph ---------------------------------------------------------------------------------------

TEST_F(PendulumTest, PintographMachineOfTheStartValues)
{
    // The start controls give a left radius of 90, a right radius of 140, a distance of 280, a rod
    // of 310 and a margin of 140.
    const PintographGeometry g = pintographGeometry(session);
    EXPECT_EQ(g.leftRadius, 90);
    EXPECT_EQ(g.rightRadius, 140);
    EXPECT_EQ(g.distance, 280);
    EXPECT_EQ(g.rodLength, 310);
    EXPECT_EQ(g.margin, 140);
    set("CBInnerA", 0);
    // With CBInnerA unticked, the left radius goes from 90 to 50 and the rod from 310 to 230.
    const PintographGeometry outer = pintographGeometry(session);
    EXPECT_EQ(outer.leftRadius, 50);
    EXPECT_EQ(outer.rodLength, 230); // the pen moves in with the inner radius
}

TEST_F(PendulumTest, BigPintographHasScaleTimesThePointsUnlessInterpolationIsOff)
{
    session.grid.GeometryType = 16;
    set("CBAlias", 0);
    set("Enlargement", 6);
    preview();
    // A preview keeps the plain 1000 points; the big graph at enlargement 6 takes 1000 × 6 = 6000,
    // already a multiple of 3, and turning interpolation off drops back to one sub-step and 999.
    EXPECT_EQ(st().PointTop, 999);
    drawBigGraph(session, QString());
    EXPECT_EQ(st().PointTop, 6000);
    set("CBInterPol", 1);
    drawBigGraph(session, QString());
    EXPECT_EQ(st().PointTop, 999);
}

TEST_F(PendulumTest, PintographWithoutFillOutIsCentredOnTheCanvas)
{
    session.grid.GeometryType = 16;
    preview();
    const BoundingBox &b = st().box;
    const QSize canvas = pintographCanvas(session, 1);
    // (min + max) equals the canvas size when the box midpoint is the canvas centre; a tolerance
    // of 2 on the doubled sum allows one pixel of rounding.
    EXPECT_LE(std::abs((b.minX + b.maxX) - canvas.width()), 2);
    EXPECT_LE(std::abs((b.minY + b.maxY) - canvas.height()), 2);
}

TEST_F(PendulumTest, PresetSetsTheThreeRotationControls)
{
    session.grid.GeometryType = 16;
    // Row 3 is stored by hand and the box's maximum is raised, so that the box accepts 3.
    st().PintoPresets[3] = {24, 2, 40};
    session.controls.at(QStringLiteral("PantPresetBox")).maximum = 3;
    session.controls.userSetValue(QStringLiteral("PantPresetBox"), 3);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("Speed1")), 24);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("OffBar")), 2);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("Speed3")), 40);
    // A row without a stored preset: speed 0 becomes the slider's lowest, 1.
    session.controls.userSetValue(QStringLiteral("PantPresetBox"), 0);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("Speed1")), 1);
}

// --- The render frame ---------------------------------------------------------------------------------

TEST_F(PendulumTest, MultiStyleDrawsFiftyStepsPerSegment)
{
    set("RB2", 0);
    set("RB3", 1);
    preview();
    // 1000 points form 333 segments of 50 steps each, 16650 in all; the first only moves the pen,
    // leaving 16649.
    ASSERT_EQ(st().PointTop, 999);
    // 333 segments of 50 steps; the first step only moves the pen.
    EXPECT_EQ(st().drawing.steps.size(), 333u * 50 - 1);
    EXPECT_EQ(st().drawing.style, Style::Multi);
}

TEST_F(PendulumTest, ColourModesOfTheMultiStyle)
{
    const QSize canvas(200, 100);
    const QPoint centre(100, 50), p(100, 50);
    set("MultiColorBox", 4);
    // Mode 4 depends only on the angle here: grey 128 at 0°, white at 90° and black at 270°.
    EXPECT_EQ(SampleColour(session, p, p, 0, canvas), (Rgb{128, 128, 128}));
    EXPECT_EQ(SampleColour(session, p, p, 90, canvas), (Rgb{255, 255, 255}));
    EXPECT_EQ(SampleColour(session, p, p, 270, canvas), (Rgb{0, 0, 0}));
    set("MultiColorBox", 2);
    EXPECT_EQ(SampleColour(session, QPoint(105, 50), p, 0, canvas), (Rgb{220, 220, 220})); // 250 capped
    set("MultiColorBox", 3);
    // The same 5-pixel step gives 130 in mode 3, against 220 in mode 2.
    EXPECT_EQ(SampleColour(session, QPoint(105, 50), p, 0, canvas), (Rgb{130, 130, 130}));
    for (int mode : {5, 6, 7}) {
        set("MultiColorBox", mode);
        const Rgb c = SampleColour(session, centre, centre, 0, canvas);
        EXPECT_EQ(int(c.r) + c.g + c.b, 255) << mode; // both position channels 0 at the centre
    }
    set("MultiColorBox", 8);
    set("HSVBox1", 0x102030);
    set("HSVBox2", 0xF0E0D0);
    // Mode 8 takes red and green from HSVBox1 at the centre (0x10, 0x20) and from HSVBox2 at the
    // bottom-right corner (0xF0, 0xE0), while blue goes from 0 to 255 apart from either box.
    EXPECT_EQ(SampleColour(session, centre, centre, 0, canvas), (Rgb{0x10, 0x20, 0}));
    EXPECT_EQ(SampleColour(session, QPoint(200, 100), centre, 0, canvas), (Rgb{0xF0, 0xE0, 255}));
}

TEST_F(PendulumTest, BigHarmonographIsCroppedToTheFigurePlusAMargin)
{
    set("CBAlias", 0);
    set("Enlargement", 6);
    MakeBigGraph(session);
    const BoundingBox b = st().box;
    const QSize canvas = st().canvasSize;
    // The kept part is the figure's box grown by m = 120 on each side and clipped to the canvas: a
    // minX of 300 starts the crop at 180, a minX of 50 starts it at 0, and a maxX past the width
    // ends it at the width.
    const int64_t m = 120;
    const int64_t w = std::min<int64_t>(canvas.width(), b.maxX + m) - std::max<int64_t>(0, b.minX - m);
    const int64_t h = std::min<int64_t>(canvas.height(), b.maxY + m) - std::max<int64_t>(0, b.minY - m);
    EXPECT_EQ(st().shown.width(), w);
    EXPECT_EQ(st().shown.height(), h);
    // A result narrower than the canvas proves that a crop actually took place.
    EXPECT_LT(w, canvas.width());
    // Saved where the big graph goes, and shown.
    auto saved =
        raster::readPictureFile(QDir(session.folders.pictures).filePath(QStringLiteral("HarmonoGraph.jpg")));
    ASSERT_TRUE(saved.isOk()) << saved.message().toStdString();
    EXPECT_EQ(saved->width(), w);
    EXPECT_EQ(host.shown.width(), w);
    // The big graph puts the scale back to 1 afterwards, so the next preview is drawn at normal
    // size.
    EXPECT_EQ(st().GraphScale, 1);
    // Saved without a dialog, so the status bar says where.
    const QString status = session.controls.at(QStringLiteral("StatusPanel")).caption;
    EXPECT_TRUE(status.contains(QDir::toNativeSeparators(
        QDir(session.folders.pictures).filePath(QStringLiteral("HarmonoGraph.jpg")))))
        << status.toStdString();

    // Colour mode 1 keeps the whole canvas, also without a picture to lay over it.
    set("MultiColorBox", 1);
    // No source picture is loaded, yet mode 1 must still keep the whole canvas.
    st().HarmSourceLoaded = false;
    MakeBigGraph(session);
    EXPECT_EQ(st().shown.width(), st().canvasSize.width());
    EXPECT_EQ(st().shown.height(), st().canvasSize.height());
}

// The big harmonograph draws only the part it keeps: every style and pen must leave exactly the
// pixels the whole canvas would have there.
TEST_F(PendulumTest, BigHarmonographDrawsOnlyItsCropWithTheSamePixels)
{
    set("CBAlias", 0);
    set("Enlargement", 2);
    set("MultiColorBox", 6); // colours that follow the position on the canvas
    set("Amount", 300);
    struct Case
    {
        const char *style;
        int pen;
    };
    // Each of the three styles is drawn with a one-pixel pen and with a thick one, whose strokes
    // reach past the points they join.
    for (const Case c : {Case{"RB1", 1}, Case{"RB1", 4}, Case{"RB2", 1}, Case{"RB2", 3}, Case{"RB3", 1}, Case{"RB3", 5}}) {
        for (const char *radio : {"RB1", "RB2", "RB3"})
            set(radio, 0);
        set(c.style, 1);
        set("PenThick", c.pen);
        MakeBigGraph(session);
        const Drawing &d = st().drawing;
        // A positive origin means the crop really starts inside the canvas, so an offset mistake
        // would show.
        ASSERT_GT(d.origin.x() + d.origin.y(), 0) << "the figure must not fill the canvas";

        // Redraws the figure on a full canvas with the drawing's own paper, pen, style and points,
        // as it would look before cropping.
        Picture whole(st().canvasSize.width(), st().canvasSize.height(), d.paper);
        raster::Canvas canvas(whole);
        canvas.setPen(d.pen, d.penWidth);
        if (d.style == Style::Line)
            canvas.polyline(d.points);
        else if (d.style == Style::Bezier)
            canvas.polyBezier(d.points);
        else
            DrawMultiColour(session, whole, d.points, st().PointTop);
        // whole is compared with the shown picture after this call, so CropToFigure cuts it down
        // in place and returns the offset, which must be the one the big graph used.
        EXPECT_EQ(CropToFigure(whole, st().box, bigGraphScale(session)), d.origin) << c.style << c.pen;
        EXPECT_TRUE(whole == st().shown) << c.style << " pen " << c.pen;
    }
}

TEST_F(PendulumTest, AntiAliasingAtAccuracyOneDrawsAtThreeAndShrinks)
{
    set("Enlargement", 1);
    set("CBAlias", 1);
    set("CBBound", 1); // stretched figures are not cropped, so the canvas size shows
    // The anti-aliased figure is drawn at scale 3 and then shrunk by 0.85 for the harmonograph or
    // 0.75 for the pintograph, rounded to the nearest pixel; a 1000-pixel width would become 850
    // or 750.
    for (int code : {15, 16}) {
        session.grid.GeometryType = uint8_t(code);
        MakeBigGraph(session);
        const QSize canvas = code == 15 ? harmonographCanvas(session, 3) : pintographCanvas(session, 3);
        const double f = code == 15 ? 0.85 : 0.75;
        EXPECT_EQ(st().canvasSize, canvas);
        EXPECT_EQ(st().shown.width(), int(std::nearbyint(f * canvas.width()))) << code;
        EXPECT_EQ(st().shown.height(), int(std::nearbyint(f * canvas.height()))) << code;
    }
}

TEST_F(PendulumTest, BigGraphBeyondTheBudgetIsRefusedBeforeDrawing)
{
    set("MultSpin", 20);
    set("Enlargement", 10);
    set("CBAlias", 1);
    // Twenty times the multiplier at enlargement 10 with anti-aliasing is over the pixel budget,
    // so nothing may be shown and one message must explain why.
    const int before = host.results;
    MakeBigGraph(session);
    EXPECT_EQ(host.results, before);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages.first().contains(QStringLiteral("million pixels")))
        << host.messages.first().toStdString();
    // The busy flag is clear afterwards, so a refusal leaves no drawing marked as running.
    EXPECT_FALSE(st().DrawingBusy);
}

TEST_F(PendulumTest, ColourModeOneBlendsThePictureByTheScreenRule)
{
    // A picture black on the left half, white on the right: black pen lines show it, white paper stays.
    Picture picture(400, 300, raster::kWhite);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel(x, y, Rgb{0, 0, 0});
    LoadHarmSource(session, picture);
    set("MultiColorBox", 1);
    set("RB1", 1);
    set("PenThick", 1);
    preview();
    const Picture &shown = st().shown;
    const int middle = shown.width() / 2;
    int blackLeft = 0, wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (std::abs(x - middle) <= 3)
                continue; // the resampled picture is grey where its halves meet
            const Rgb c = shown.pixel(x, y);
            // The screen rule gives 255 − (255 − a)(255 − b) / 255: a black line over black stays
            // 0, over white gives 255, and white paper stays white over anything, so the left half
            // holds only black and white.
            if (x < middle) {
                blackLeft += c == Rgb{0, 0, 0};
                wrong += c != Rgb{0, 0, 0} && c != raster::kWhite;
            } else {
                wrong += c != raster::kWhite; // screen(black line, white picture) is white
            }
        }
    // More than 50 black pixels on the left show that the lines really pick up the picture.
    EXPECT_GT(blackLeft, 50);
    EXPECT_EQ(wrong, 0);
}

// Colour mode 1 takes the largest rectangle of the viewer's aspect centred in the fitted picture, for
// pictures wider and narrower than the viewer. A narrow frame once took dh / q rows instead of dw / q and
// stretched the picture.
TEST_F(PendulumTest, TheSourceFrameIsTheLargestCentredRectangleOfTheViewersAspect)
{
    const struct
    {
        QSize picture, viewer;
    } cases[] = {{{400, 300}, {600, 300}}, {{400, 300}, {300, 300}}, {{200, 400}, {800, 600}},
                 {{900, 300}, {400, 300}}, {{300, 300}, {300, 300}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()) + " in " +
                     std::to_string(c.viewer.width()) + "x" + std::to_string(c.viewer.height()));
        st().ResultAspectWidth = c.viewer.width();
        st().ResultAspectHeight = c.viewer.height();
        LoadHarmSource(session, Picture(c.picture.width(), c.picture.height(), raster::kWhite));
        const QRect f = st().SourceFrame;
        const QSize fitted = st().fitted;
        EXPECT_TRUE(QRect(QPoint(0, 0), fitted).contains(f)) << f.x() << "," << f.y() << " " << f.width() << "x"
                                                              << f.height();
        // One side of the fitted picture whole, the aspect the viewer's (to a pixel of rounding).
        EXPECT_TRUE(f.width() == fitted.width() || f.height() == fitted.height());
        // A frame one row taller or shorter changes the width by q, so the aspect check allows q +
        // 1 pixels; for a fitted 400×300 in a 600×300 viewer (q = 2), the frame would be 400×200
        // at top 50.
        const double q = double(c.viewer.width()) / c.viewer.height();
        EXPECT_NEAR(f.width(), q * f.height(), q + 1.0);
        // Twice the left offset plus the width equals the fitted width when the frame is centred,
        // to within a pixel of rounding.
        EXPECT_NEAR(f.left() * 2 + f.width(), fitted.width(), 1.0);
        EXPECT_NEAR(f.top() * 2 + f.height(), fitted.height(), 1.0);
    }
}

TEST_F(PendulumTest, SettingsCaptionListsThePendulumsAndAngles)
{
    set("Ampl1", 100);
    set("Freq1", -3);
    set("Angl1", 45);
    const QString caption = SettingsCaption(session);
    // Each value is right-aligned in four characters: "A:" then " 100", "  -3", "   0", "   0";
    // the angles read "  45" and "   0".
    EXPECT_TRUE(caption.startsWith(QStringLiteral("A: 100  -3   0   0  B: "))) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("  Angles:  45   0"))) << caption.toStdString();
}

// --- Settings block and presets -------------------------------------------------------------------------

TEST_F(PendulumTest, SettingsBlockSurvivesAWriteAndARead)
{
    // Each value differs from the start value, so a control the block drops or misreads fails the
    // comparison.
    const std::pair<const char *, double> values[] = {
        {"Ampl1", 37},         {"Freq2", -9},        {"Phas3", 45},
        {"Damp4", -12},        {"CBAlias", 0},       {"RB1", 1},
        {"Offset", 17},        {"Amount", 2500},     {"PenThick", 7},
        {"ColCanv", 0x102030}, {"ColPen", 0xA0B0C0}, {"HSVBox1", 0x010203},
        {"HSVBox2", 0xFEFDFC}, {"CB3", 0},           {"CBInterPol", 1},
        {"CBBound", 1},        {"HarmDensBar", 9},   {"Enlargement", 3},
        {"Angl1", -400},       {"Angl5", 12},        {"CBInnerB", 1},
        {"DiskDist", 77},      {"Radius4", 211},     {"Speed3", 99},
        {"MultiColorBox", 7},
    };
    for (const auto &[name, value] : values)
        set(name, value);
    // Synced as the window syncs: the paper's second pendulum takes the first one's values.
    session.controls.userSetChecked(QStringLiteral("Sync2"), true);
    session::SettingsFile file;
    SavePendulumSettings(session, file);

    // A second session with no host or folders, only wired, shows that the read depends on nothing
    // but the file.
    core::CoreSession other;
    other.FormReady = true;
    wirePendulum(other);
    LoadPendulumSettings(other, file);
    // Everything with a value but what the block leaves out: the multiplier, the presets and two options.
    const QStringList notInTheBlock = {QStringLiteral("MultSpin"), QStringLiteral("PantPresetBox"),
                                       QStringLiteral("PresetBox"), QStringLiteral("CBPrint"),
                                       QStringLiteral("CBKeep")};
    using K = session::ControlKind;
    for (const session::Control *c : session.controls.all()) {
        // Labels, buttons, group boxes and panels carry no value, so only the other kinds are
        // compared.
        const bool valued =
            c->kind != K::Label && c->kind != K::Button && c->kind != K::GroupBox && c->kind != K::Panel;
        if (valued && isPendulumControl(session, c->name) && !notInTheBlock.contains(c->name)) {
            EXPECT_EQ(other.controls.value(c->name), c->value) << c->name.toStdString();
        }
    }
    // Sync2 copied the paper's first pendulum into the second and hid its tab.
    EXPECT_FALSE(other.controls.at(QStringLiteral("TabVerP")).visible);
    // 37 / 2.5 = 14.8, shown rounded to "15".
    EXPECT_EQ(other.controls.at(QStringLiteral("HarmLbl1")).caption, QStringLiteral("15")); // 37 / 2.5
}

TEST_F(PendulumTest, SettingsBlockReadsMissingAndBrokenKeysAsTheirDefaults)
{
    session::SettingsFile file;
    // Builds a block with a good value, a non-number, an empty value, a missing key, a fraction
    // where an integer belongs, a real and a colour.
    file.loadData("[Pendulum1]\nAmplitude=100\nFrequency=abc\nPhase=\n[P-Settings]\nAmount=2000.5\n"
                  "StartOffset=2.5\nBackColor=255\n");
    LoadPendulumSettings(session, file);
    const session::ControlModel &ui = session.controls;
    EXPECT_EQ(ui.intValue(QStringLiteral("Ampl1")), 100);
    EXPECT_EQ(ui.intValue(QStringLiteral("Freq1")), 2);     // not a number
    EXPECT_EQ(ui.intValue(QStringLiteral("Phas1")), 0);     // empty
    EXPECT_EQ(ui.intValue(QStringLiteral("Damp1")), 10);    // missing
    // Amount rejects "2000.5" and falls back to 1000, while Offset keeps 2.5 because it is read as
    // a real.
    EXPECT_EQ(ui.intValue(QStringLiteral("Amount")), 1000); // not an integer
    EXPECT_EQ(ui.value(QStringLiteral("Offset")), 2.5);
    EXPECT_EQ(ui.intValue(QStringLiteral("ColCanv")), 0xFF0000); // red + 256 green + 65536 blue
    EXPECT_EQ(ui.intValue(QStringLiteral("HSVBox1")), 0x29CE3E);
}

class PresetsTest : public PendulumTest
{
protected:
    void writePresets(const QByteArray &text)
    {
        // The presets file goes into the temporary directory and the state is pointed at it before
        // InitPendulumDrawing reads it.
        st().presetsPath = dir.filePath(QStringLiteral("ColorPresets.dat"));
        QFile f(st().presetsPath);
        // In a helper returning void, a failed ASSERT ends only the helper, not the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Colours come back from the controls as 0xRRGGBB.
    int pen() { return session.controls.intValue(QStringLiteral("ColPen")); }
    int paper() { return session.controls.intValue(QStringLiteral("ColCanv")); }
};

TEST_F(PresetsTest, ListShowsTheStoredNamesAndAPositionReadsItsOwnNumber)
{
    // The file stores red in the low byte, so Pen=255 becomes 0xFF0000 in the control.
    writePresets(
        "[Color_00]\nName=Zero\nPen=255\nCanvas=0\n[Color_01]\nName=One\nPen=65280\n"
        "[Color_03]\nName=Three\nPen=16711680\nCanvas=65535\n[Preset_04]\nSpeed=30\nOffset=5\nRotation=9\n");
    InitPendulumDrawing(session);
    const session::Control &box = session.controls.at(QStringLiteral("PresetBox"));
    EXPECT_EQ(box.items,
              (QStringList{QStringLiteral("Zero"), QStringLiteral("One"), QStringLiteral("Three")}));
    // Preset 0 gives the colours of a start.
    EXPECT_EQ(pen(), 0xFF0000);
    EXPECT_EQ(paper(), 0x000000);
    session.controls.userSetValue(QStringLiteral("PresetBox"), 1);
    EXPECT_EQ(pen(), 0x00FF00);
    EXPECT_EQ(paper(), 0xFFFFFF); // Canvas missing: white
    // The third name sits at position 2, which reads Color_02: not there, so the default colours.
    session.controls.userSetValue(QStringLiteral("PresetBox"), 2);
    EXPECT_EQ(pen(), 0x484848);
    EXPECT_EQ(paper(), 0xFFFFFF);
    // Preset_04 raises the pintograph box's maximum to 4 and fills row 4 with speed, offset and
    // rotation.
    EXPECT_EQ(session.controls.at(QStringLiteral("PantPresetBox")).maximum, 4);
    EXPECT_EQ((st().PintoPresets[4]), (std::array<int32_t, 3>{30, 5, 9}));
}

class AnsweringHost : public RecordingHost
{
public:
    // Answers every text prompt with the stored string, so the new preset gets the name "Mine"
    // without a user.
    std::optional<QString> askText(const QString &, const QString &) override { return answer; }
    QString answer = QStringLiteral("Mine");
};

TEST_F(PresetsTest, NewPresetIsListedAtOnceAndOnlyUpToFiftyOneComeBack)
{
    AnsweringHost asking;
    session.host = &asking;
    QByteArray text;
    for (int i = 0; i < 51; ++i)
        text += QStringLiteral("[Color_%1]\nName=C%1\n").arg(i, 2, 10, QLatin1Char('0')).toUtf8();
    writePresets(text);
    InitPendulumDrawing(session);
    set("ColPen", 0x123456);
    // Stores the current colours as a new preset, under the answered name.
    session.controls.userClick(QStringLiteral("ProjectBtn"));
    const session::Control &box = session.controls.at(QStringLiteral("PresetBox"));
    ASSERT_EQ(box.items.size(), 52);
    EXPECT_EQ(box.items.last(), QStringLiteral("Mine"));
    session::SettingsFile stored;
    ASSERT_TRUE(stored.load(st().presetsPath).isOk());
    EXPECT_EQ(stored.readText(QStringLiteral("Color_51"), QStringLiteral("Name")), QStringLiteral("Mine"));
    // 0x123456 is written as 0x563412, red in the low byte, which is how the file reads.
    EXPECT_EQ(stored.readInt(QStringLiteral("Color_51"), QStringLiteral("Pen"), 0), 0x563412);
    // The next start reads Color_00 .. Color_50 only.
    core::CoreSession next;
    wirePendulum(next);
    state(next).presetsPath = st().presetsPath;
    InitPendulumDrawing(next);
    EXPECT_EQ(next.controls.at(QStringLiteral("PresetBox")).items.size(), 51);
}

TEST_F(PresetsTest, WithoutAPresetsFileNothingIsStoredAndTheDefaultsWriteOne)
{
    AnsweringHost asking;
    session.host = &asking;
    st().presetsPath = dir.filePath(QStringLiteral("ColorPresets.dat"));
    session.controls.userClick(QStringLiteral("ProjectBtn"));
    // Without a presets file, saving a preset creates none and lists nothing.
    EXPECT_FALSE(QFile::exists(st().presetsPath));
    EXPECT_TRUE(session.controls.at(QStringLiteral("PresetBox")).items.isEmpty());

    writePresets(defaultPresetsText());
    InitPendulumDrawing(session);
    EXPECT_GE(session.controls.at(QStringLiteral("PresetBox")).items.size(), 5);
    // The default text holds 20 pintograph rows, and each one has a speed of at least 1.
    EXPECT_EQ(session.controls.at(QStringLiteral("PantPresetBox")).maximum, 20);
    for (const auto &row : st().PintoPresets)
        EXPECT_GE(row[0], 1); // every pantograph preset turns the disk
}

// --- The vector drawing -----------------------------------------------------------------------------------

TEST_F(PendulumTest, SvgHoldsTheFigureInItsStyle)
{
    // Each style leaves its mark in the SVG: a polyline, the " C " command of a Bézier path, or
    // stroked paths for the multi-colour style.
    const std::pair<const char *, QByteArray> styles[] = {
        {"RB1", "<polyline"}, {"RB2", " C "}, {"RB3", "<path stroke=\"#"}};
    for (const auto &[radio, mark] : styles) {
        set(radio, 1);
        preview();
        const QByteArray svg = drawingAsSvg(st().drawing);
        EXPECT_TRUE(svg.contains(mark)) << radio;
        // 522×340 is the scale-1 preview canvas, and the start paper is white.
        EXPECT_TRUE(svg.contains("width=\"522\" height=\"340\"")) << svg.left(300).toStdString();
        EXPECT_TRUE(svg.contains("fill=\"#ffffff\""));
    }
}

} // namespace
} // namespace tg::pendulum
