/*
 * Runs the tool's "pendulum" command in a temporary folder and checks its help text, pantograph
 * presets, the JSON facts of "--info", the point list, SVG output, usage errors, extreme values
 * and the refusal of over-large drawings. Several tests build a core::CoreSession in the test
 * process and compare the tool's output with it: control names, hints, kinds, default values and
 * preset rows. Pictures are read back with raster::readPictureFile and compared by size or pixel
 * by pixel. Expected statuses: 0 when drawn, 2 for usage errors (message plus hint, nothing
 * written), 3 for refusals.
 */
#include "core/CoreSession.h"
#include "pendulum/Pendulum.h"
#include "raster/PictureFile.h"
#include "session/SettingsFile.h"
#include "support/CliRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg {
namespace {

using raster::Picture;

using test::CliResult;

class PendulumCliTest : public ::testing::Test
{
protected:
    // Every call runs the "pendulum" command with the fixture's folder.
    CliResult run(const QStringList &args) { return test::runCli(QStringLiteral("pendulum"), args, dir.path()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Standard output that is not a JSON object gives an empty object, so each lookup then yields
    // its default and the comparisons fail.
    static QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

    QTemporaryDir dir;
};

TEST_F(PendulumCliTest, HelpListsEveryPendulumControlOnceWithItsHint)
{
    const CliResult r = run({QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    // The session's controls are the reference the help text is checked against.
    const core::CoreSession session;
    using K = session::ControlKind;
    int listed = 0;
    for (const session::Control *c : session.controls.all()) {
        // Labels, buttons, group boxes, panels, status panels and gauges hold no value to set, so
        // they must not be listed.
        const bool valued = c->kind != K::Label && c->kind != K::Button && c->kind != K::GroupBox &&
                            c->kind != K::Panel && c->kind != K::StatusPanel && c->kind != K::Gauge;
        // A combo box with no items has nothing to choose, so it too must be absent.
        const bool emptyList = c->kind == K::ComboBox && c->items.isEmpty();
        // Two spaces before and one after the name: "  Damp1 " does not match the line of a name
        // such as "Damp10".
        const QStringList own = lines.filter(QStringLiteral("  ") + c->name + QLatin1Char(' '));
        if (!valued || emptyList || !pendulum::isPendulumControl(session, c->name)) {
            EXPECT_TRUE(own.isEmpty()) << c->name.toStdString();
            continue;
        }
        // Each listed control appears on exactly one line that ends with its hint.
        ASSERT_EQ(own.size(), 1) << c->name.toStdString();
        EXPECT_TRUE(own.first().endsWith(c->hint)) << own.first().toStdString();
        ++listed;
    }
    // More than 50 listed controls, so a nearly empty help text cannot pass.
    EXPECT_GT(listed, 50);

    // The default column is the value a run starts from (a first start's), not the window's form value.
    core::CoreSession start;
    // Settings loaded from an empty SettingsFile give the values a first start would use.
    pendulum::LoadPendulumSettings(start, session::SettingsFile());
    // For these four controls the help line must hold " default N ", with N the integer value from
    // that start session.
    for (const char *name : {"Freq1", "Damp1", "Damp3", "Phas2"}) {
        const QStringList own = lines.filter(QStringLiteral("  %1 ").arg(QLatin1String(name)));
        ASSERT_EQ(own.size(), 1) << name;
        EXPECT_TRUE(own.first().contains(
            QStringLiteral(" default %1 ").arg(start.controls.intValue(QString::fromLatin1(name)))))
            << own.first().toStdString();
    }
}

// --set PantPresetBox=N picks a pantograph preset of the data folder's presets file, as the window does:
// the same figure as its three rotation sliders given by hand.
TEST_F(PendulumCliTest, APantographPresetSetsTheRotationSliders)
{
    ASSERT_EQ(run({QStringLiteral("--help")}).exitCode, 0); // makes the data folder with its presets file
    core::CoreSession presets;
    // Points the session at the presets file the tool just made, then loads it.
    pendulum::state(presets).presetsPath = dir.filePath(QStringLiteral("data/ColorPresets.dat"));
    pendulum::LoadPendulumPresets(presets);
    // The maximum must reach 3 so that row 3 exists.
    ASSERT_GE(presets.controls.at(QStringLiteral("PantPresetBox")).maximum, 3);
    // Row 3's first three values feed Speed1, OffBar and Speed3 in the by-hand run below.
    const auto &row = pendulum::state(presets).PintoPresets[3];

    const auto figure = [&](const QStringList &sets, const char *name) {
        QStringList args{QStringLiteral("--figure"), QStringLiteral("pintograph"), QStringLiteral("--out"), path(name)};
        for (const QString &set : sets)
            args << QStringLiteral("--set") << set;
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return raster::readPictureFile(path(name)).value();
    };
    const Picture byPreset = figure({QStringLiteral("PantPresetBox=3")}, "preset.png");
    const Picture byHand = figure({QStringLiteral("Speed1=%1").arg(row[0]), QStringLiteral("OffBar=%1").arg(row[1]),
                                   QStringLiteral("Speed3=%1").arg(row[2])},
                                  "hand.png");
    // The preset and the three values given by hand draw the same picture, and it differs from the
    // picture with no settings, so the preset does change the figure.
    EXPECT_EQ(byPreset, byHand);
    EXPECT_NE(byPreset, figure({}, "plain.png"));
    const QStringList help = run({QStringLiteral("--help")}).out.split(QLatin1Char('\n')).filter(QStringLiteral("  PantPresetBox "));
    ASSERT_EQ(help.size(), 1);
    // The help line shows PantPresetBox's range as "0..max", the maximum coming from the loaded
    // presets file.
    EXPECT_TRUE(help.first().contains(QStringLiteral("0..%1 ").arg(presets.controls.at(QStringLiteral("PantPresetBox")).maximum)))
        << help.first().toStdString();
}

TEST_F(PendulumCliTest, PreviewAndBigGraphOfBothFiguresWithTheirFacts)
{
    // scale is the expected GraphScale and SubSteps; canvas is the expected canvas size.
    struct Case
    {
        const char *figure;
        QStringList extra;
        int scale;
        QSize canvas;
    };
    // The big graphs scale the preview canvas: 738x481 times 8 is 5904x3848, and 522x340 with
    // Enlargement=2 is 1044x680.
    const Case cases[] = {
        {"harmonograph", {}, 1, {522, 340}},
        {"pintograph", {}, 1, {738, 481}},
        {"harmonograph", {QStringLiteral("--viewer"), QStringLiteral("800x600")}, 1, {566, 424}},
        {"pintograph", {QStringLiteral("--big")}, 8, {5904, 3848}},
        {"harmonograph",
         {QStringLiteral("--big"), QStringLiteral("--set"), QStringLiteral("CBAlias=0"),
          QStringLiteral("--set"), QStringLiteral("Enlargement=2")},
         2,
         {1044, 680}},
    };
    for (const Case &c : cases) {
        const QString out = path("figure.png");
        // Removed so a picture from the previous case cannot pass for this one.
        QFile::remove(out);
        const CliResult r = run(QStringList{QStringLiteral("--figure"), QString::fromLatin1(c.figure),
                                            QStringLiteral("--out"), out, QStringLiteral("--info")} +
                                c.extra);
        ASSERT_EQ(r.exitCode, 0) << c.figure << r.err.toStdString();
        const QJsonObject facts = json(r.out);
        EXPECT_EQ(facts[QStringLiteral("Figure")].toString(), QString::fromLatin1(c.figure));
        EXPECT_EQ(facts[QStringLiteral("GraphScale")].toInt(), c.scale);
        EXPECT_EQ(facts[QStringLiteral("SubSteps")].toInt(), c.scale);
        // Integer arithmetic from left to right: scale 1 gives 1000 / 3 = 333, times 3 = 999;
        // scale 8 gives 8000 / 3 = 2666, times 3 = 7998.
        EXPECT_EQ(facts[QStringLiteral("PointTop")].toInt(), c.scale * 1000 / 3 * 3);
        EXPECT_EQ(facts[QStringLiteral("CanvasWidth")].toInt(), c.canvas.width()) << c.figure;
        EXPECT_EQ(facts[QStringLiteral("CanvasHeight")].toInt(), c.canvas.height()) << c.figure;
        EXPECT_EQ(facts[QStringLiteral("BoundingBox")].toArray().size(), 4);
        EXPECT_TRUE(facts.contains(QStringLiteral("ElapsedMs")));
        auto written = raster::readPictureFile(out);
        ASSERT_TRUE(written.isOk()) << written.message().toStdString();
        // The written picture's size must match the reported OutputWidth and OutputHeight.
        EXPECT_EQ(written->width(), facts[QStringLiteral("OutputWidth")].toInt());
        EXPECT_EQ(written->height(), facts[QStringLiteral("OutputHeight")].toInt());
    }
}

TEST_F(PendulumCliTest, PointListHoldsEveryPointInOrder)
{
    const QString points = path("points.txt");
    // Amount=496 asks for 496 points, so the point file must hold 496 lines.
    const CliResult r =
        run({QStringLiteral("--figure"), QStringLiteral("harmonograph"), QStringLiteral("--set"),
             QStringLiteral("Amount=496"), QStringLiteral("--points"), points, QStringLiteral("--out"),
             path("h.bmp"), QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(points);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // SkipEmptyParts drops the piece after the last newline.
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 496);
    const QJsonArray box = json(r.out)[QStringLiteral("BoundingBox")].toArray();
    for (const QString &line : lines) {
        const QStringList xy = line.split(QLatin1Char(' '));
        ASSERT_EQ(xy.size(), 2) << line.toStdString();
        bool okX = false, okY = false;
        const int x = xy[0].toInt(&okX), y = xy[1].toInt(&okY);
        ASSERT_TRUE(okX && okY) << line.toStdString();
        // The box is read as x-min, y-min, x-max, y-max: each point lies within it, edges
        // included.
        EXPECT_TRUE(x >= box[0].toInt() && x <= box[2].toInt() && y >= box[1].toInt() && y <= box[3].toInt());
    }
}

// The vector drawing, rasterised by another program, lies on the pixels of our own picture.
TEST_F(PendulumCliTest, SvgRasterisedElsewhereMatchesThePicture)
{
    // rsvg-convert is looked up on the search path; without it the test is skipped rather than
    // failed.
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is not installed";
    for (const char *figure : {"harmonograph", "pintograph"}) {
        // ColPen=#000000 draws in black, so the green channel alone separates the drawing from the
        // background.
        const QStringList common = {QStringLiteral("--figure"), QString::fromLatin1(figure),
                                    QStringLiteral("--set"),    QStringLiteral("RB1=1"),
                                    QStringLiteral("--set"),    QStringLiteral("PenThick=1"),
                                    QStringLiteral("--set"),    QStringLiteral("ColPen=#000000")};
        ASSERT_EQ(run(common + QStringList{QStringLiteral("--out"), path("ours.png")}).exitCode, 0);
        // Identical arguments, the output type chosen by the extension, so the PNG and the SVG
        // show the same drawing.
        ASSERT_EQ(run(common + QStringList{QStringLiteral("--out"), path("ours.svg")}).exitCode, 0);
        QProcess convert;
        // The white background keeps the SVG's uncovered areas from comparing as dark.
        convert.start(rsvg, {QStringLiteral("--background-color=white"), QStringLiteral("-o"),
                             path("theirs.png"), path("ours.svg")});
        ASSERT_TRUE(convert.waitForFinished(60000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        auto ours = raster::readPictureFile(path("ours.png"));
        auto theirs = raster::readPictureFile(path("theirs.png"));
        ASSERT_TRUE(ours.isOk() && theirs.isOk());
        // Equal sizes are required, or pixel positions could not be compared.
        ASSERT_EQ(ours->width(), theirs->width());
        ASSERT_EQ(ours->height(), theirs->height());
        // Dark in one picture means dark within a pixel in the other.
        auto darkNear = [](const Picture &p, int x, int y, int level) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (p.contains(x + dx, y + dy) && p.pixel(x + dx, y + dy).g < level)
                        return true;
            return false;
        };
        int oursDark = 0, unmatched = 0, stray = 0;
        for (int y = 0; y < ours->height(); ++y)
            for (int x = 0; x < ours->width(); ++x) {
                // Our pixels below 128 must have one of theirs below 192 within a pixel, and their
                // pixels below 96 must have one of ours below 128. The looser match threshold
                // tolerates softened edges; the stricter one picks out clearly dark pixels.
                if (ours->pixel(x, y).g < 128) {
                    ++oursDark;
                    unmatched += !darkNear(*theirs, x, y, 192);
                }
                if (theirs->pixel(x, y).g < 96)
                    stray += !darkNear(*ours, x, y, 128);
            }
        // At least 500 dark pixels, so an empty drawing cannot pass with no unmatched pixels.
        EXPECT_GT(oursDark, 500) << figure;
        EXPECT_EQ(unmatched, 0) << figure;
        EXPECT_EQ(stray, 0) << figure;
    }
}

TEST_F(PendulumCliTest, UsageErrorsExitWithTwoAndWriteNothing)
{
    const QString out = path("never.png");
    const QStringList figure = {QStringLiteral("--figure"), QStringLiteral("harmonograph")};
    // The cases: no figure, an unknown figure, no "--out", rejected "--set" values and names,
    // viewers missing a side or with a zero side, a negative seed, a .tif output and an unknown
    // option.
    const QList<QStringList> cases = {
        {QStringLiteral("--out"), out},
        {QStringLiteral("--figure"), QStringLiteral("spirograph"), QStringLiteral("--out"), out},
        figure,
        figure +
            QStringList{QStringLiteral("--set"), QStringLiteral("Ampl1=251"), QStringLiteral("--out"), out},
        figure +
            QStringList{QStringLiteral("--set"), QStringLiteral("Offset=nan"), QStringLiteral("--out"), out},
        figure +
            QStringList{QStringLiteral("--set"), QStringLiteral("Amount=495"), QStringLiteral("--out"), out},
        figure + QStringList{QStringLiteral("--set"), QStringLiteral("ColPen=#12345G"),
                             QStringLiteral("--out"), out},
        figure + QStringList{QStringLiteral("--set"), QStringLiteral("TrackBarP1=3"), QStringLiteral("--out"),
                             out},
        figure +
            QStringList{QStringLiteral("--set"), QStringLiteral("PresetBox=0"), QStringLiteral("--out"), out},
        figure +
            QStringList{QStringLiteral("--viewer"), QStringLiteral("0x480"), QStringLiteral("--out"), out},
        figure +
            QStringList{QStringLiteral("--viewer"), QStringLiteral("640x"), QStringLiteral("--out"), out},
        figure + QStringList{QStringLiteral("--seed"), QStringLiteral("-3"), QStringLiteral("--out"), out},
        figure + QStringList{QStringLiteral("--out"), path("never.tif")},
        figure + QStringList{QStringLiteral("--bogus"), QStringLiteral("--out"), out},
    };
    for (const QStringList &args : cases) {
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 2) << r.err.toStdString(); // the message and a hint
        // No case may create the output file.
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(PendulumCliTest, ExtremeValuesDrawAndTooLargeBigGraphsAreRefused)
{
    // 32-bit integer limits and negative damping must still draw: status 0, a file written, at
    // most one line of warning.
    const QStringList extremes[] = {
        {QStringLiteral("Offset=2147483647"), QStringLiteral("Damp1=-25"), QStringLiteral("Damp2=-25")},
        {QStringLiteral("Offset=-2147483648"), QStringLiteral("Angl5=2147483647")},
        {QStringLiteral("Angl1=-2147483648"), QStringLiteral("Angl2=2147483647"),
         QStringLiteral("CBBound=1")},
    };
    for (const char *figure : {"harmonograph", "pintograph"}) {
        for (const QStringList &sets : extremes) {
            QStringList args = {QStringLiteral("--figure"), QString::fromLatin1(figure),
                                QStringLiteral("--big"), QStringLiteral("--out"), path("extreme.svg")};
            for (const QString &s : sets)
                args << QStringLiteral("--set") << s;
            const CliResult r = run(args);
            EXPECT_EQ(r.exitCode, 0) << figure << " " << sets.join(QLatin1Char(' ')).toStdString()
                                     << r.err.toStdString();
            EXPECT_TRUE(QFile::exists(path("extreme.svg")));
            EXPECT_LE(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString(); // said once at most
        }
    }
    // A drawing beyond the budget is refused, naming what makes it that large: the viewer alone in a
    // preview, the multiplier and the accuracy where they enlarge it.
    const struct
    {
        QStringList args;
        const char *says;
        const char *notSays;
    } huge[] = {
        {{QStringLiteral("--figure"), QStringLiteral("harmonograph"), QStringLiteral("--viewer"),
          QStringLiteral("16384x16384")},
         "the viewer's 16384 x 16384 pixels; choose a smaller viewer",
         "accuracy"},
        {{QStringLiteral("--figure"), QStringLiteral("pintograph"), QStringLiteral("--viewer"),
          QStringLiteral("16384x16384")},
         "the viewer's 16384 x 16384 pixels; choose a smaller viewer",
         "accuracy"},
        {{QStringLiteral("--figure"), QStringLiteral("harmonograph"), QStringLiteral("--big"), QStringLiteral("--set"),
          QStringLiteral("MultSpin=20"), QStringLiteral("--set"), QStringLiteral("Enlargement=10")},
         "times the multiplier 20 times the accuracy 12; choose a smaller multiplier or accuracy",
         "smaller viewer"},
    };
    // Each refusal exits 3, counts "million pixels", names the cause it expects, leaves out the
    // cause it should not name, and writes no file.
    for (const auto &c : huge) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const CliResult r = run(c.args + QStringList{QStringLiteral("--out"), path("huge.jpg")});
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(r.err.contains(QStringLiteral("million pixels"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QString::fromUtf8(c.notSays))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("huge.jpg")));
    }
}

TEST_F(PendulumCliTest, RenderSendsThePendulumCodesHere)
{
    // Started directly because the fixture's run always runs "pendulum". "render" with a pendulum
    // geometry is a usage error that points to the pendulum command.
    QProcess p;
    p.start(QStringLiteral(TREVOGLYN_CLI), {QStringLiteral("render"), QStringLiteral("--geometry"),
                                            QStringLiteral("16"), QStringLiteral("--out"), path("r.png")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("trevoglyn-cli pendulum"));
}

} // namespace
} // namespace tg
