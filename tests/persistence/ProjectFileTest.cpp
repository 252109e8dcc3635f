/*
 * Tests reading and writing project files against a session whose host records messages, questions
 * and dialog titles instead of showing them. Each test builds some session state and calls one of
 * the persistence functions: writeProjectFile and readProjectFile for the raw file, or
 * ReadProject, WriteProject, SaveProject and DeleteProject for the user-facing paths. It then
 * checks the text on disk, the control values, the messages and how many results were shown. The
 * fixture wires the mosaic, mode-selection and pendulum handlers before any test body runs, so
 * setting controls and reading a project can start runs. Most tests call smallPicture first so
 * that a source is loaded and the result counter starts at zero.
 */
#include "persistence/ProjectFile.h"

#include "../pipeline/SessionFixture.h"
#include "../support/FileSizeLimit.h"
#include "../support/TextFile.h"
#include "geometry/DrawingBoard.h"
#include "pendulum/Pendulum.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/MosaicHandlers.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace tg::test {
namespace {

using persistence::parseKaleidoscopePoint;
using persistence::readProjectFile;
using raster::Picture;
using raster::Rgb;
using session::MessageType;

// Host that shows nothing: it appends every message, question and dialog title in call order and
// answers from the public fields, so a test sets answerYes, openAnswer or saveAnswer before the
// call that asks.
class ProjectHost : public session::Host
{
public:
    void showMessage(MessageType type, const QString &text) override { messages.push_back({type, text}); }
    void showResult(const Picture &) override { ++results; }
    bool askYesNo(const QString &text) override
    {
        questions << text;
        return answerYes;
    }
    // An empty openAnswer plays a cancelled dialog; the title is kept so a test can tell which
    // dialog was opened.
    std::optional<QString> openPictureFile(const QString &title, const QString &, const QStringList &) override
    {
        titles << title;
        return openAnswer;
    }
    std::optional<session::SaveChoice> savePictureFile(const QString &title, const QString &,
                                                       const QStringList &) override
    {
        titles << title;
        // No saveAnswer means the save dialog was cancelled; otherwise the typed path is returned
        // with 0 as the second field.
        if (!saveAnswer)
            return std::nullopt;
        return session::SaveChoice{*saveAnswer, 0};
    }

    std::vector<std::pair<MessageType, QString>> messages;
    QStringList questions, titles;
    bool answerYes = false;
    std::optional<QString> openAnswer, saveAnswer;
    int results = 0;
};

class ProjectFileTest : public SessionTest
{
protected:
    // The host must be attached and the projects folder must exist before any test asks for a
    // dialog or writes a file there.
    ProjectFileTest()
    {
        session.host = &host;
        session.folders.projects = dir.filePath(QStringLiteral("projects"));
        QDir().mkpath(session.folders.projects);
        pipeline::wireMosaicHandlers(session);
        pipeline::wireModeSelection(session, window);
        pendulum::wirePendulum(session);
    }

    // The two controls are set before the 64x48 picture is loaded, so that load already uses them.
    // The result counter is reset afterwards so that later checks count only their own runs.
    void smallPicture()
    {
        set("NoRim", 0);
        set("SpinEdit5", 50);
        loadSource(Picture(64, 48, Rgb{40, 90, 160}));
        host.results = 0;
    }

    // Every project file name used by the tests resolves inside the fixture's projects folder.
    QString file(const char *name) const { return QDir(session.folders.projects).filePath(QString::fromLatin1(name)); }

    // Returns an empty string when nothing was shown, so a check fails on the comparison instead
    // of reading past an empty vector.
    QString lastMessage() const { return host.messages.empty() ? QString() : host.messages.back().second; }

    ProjectHost host;
    pipeline::ControlWindowState window;
};

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A point is read by its columns after the blanks are trimmed. With or without the leading blanks,
// "12 34" gives (12, 34). A y of six digits still reads, and a missing y or a letter gives no
// point.
TEST(ProjectKaleidoscopePoint, ColumnsAreReadWithTheirBlanksTrimmed)
{
    const struct
    {
        const char *text;
        std::optional<QPoint> point;
    } cases[] = {
        {"    12     34", QPoint(12, 34)},   // x in characters 1-6, y in 8-13
        {"12     34", QPoint(12, 34)},       // the same line with its leading blanks dropped by the reader
        {"     1 123456", QPoint(1, 123456)}, // y fills its field: the columns still hold
        {"1 123456", QPoint(1, 123456)},
        {"   -12    -34", QPoint(-12, -34)},
        {"    1a     2", std::nullopt},       // a letter in it
        {"", std::nullopt},
        {"    12", std::nullopt},             // no y
    };
    // The case text goes with each failure, so the line that failed is named.
    for (const auto &c : cases)
        EXPECT_EQ(parseKaleidoscopePoint(QString::fromLatin1(c.text)), c.point) << c.text;
}

TEST_F(ProjectFileTest, WritesTheProjectKeysInOrderWithBrickValuesAsFloatsAndReadsThemBack)
{
    smallPicture();
    set("BrickSize", 24);
    set("TrackBarP3", 77);
    set("GridShow", 1);
    const QString path = file("keys.prj");
    // The file is written straight to the given path, with no dialog; the checks below work on its
    // raw text.
    ASSERT_TRUE(persistence::writeProjectFile(session, path).isOk());
    const QString text = QString::fromUtf8(readAll(path));
    // The project section must come first, with Pattern directly followed by Param 1.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Project]\nPattern=0\nParam 1=")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nBrick size=24\n")));
    EXPECT_LT(text.indexOf(QStringLiteral("Brick amount=")), text.indexOf(QStringLiteral("Use L-shape=")));
    // The pendulum block follows the project's section, our own section comes last.
    EXPECT_LT(text.indexOf(QStringLiteral("[Project]")), text.indexOf(QStringLiteral("[Pendulum1]")));
    EXPECT_LT(text.indexOf(QStringLiteral("[Panto]")), text.indexOf(QStringLiteral("[Reproduction]")));
    // With pattern 0 and no stroke drawn, the file has no Kaleidoscope section at all.
    EXPECT_FALSE(text.contains(QStringLiteral("[Kaleidoscope]")));

    auto project = readProjectFile(path);
    ASSERT_TRUE(project.isOk()) << project.message().toStdString();
    // A control missing from the values returns -999, so its absence fails the comparison instead
    // of matching a real value.
    const auto value = [&](const char *control) {
        for (const auto &[name, v] : project->values)
            if (name == QLatin1String(control))
                return v;
        return -999.0;
    };
    EXPECT_EQ(value("BrickSize"), 24);
    EXPECT_EQ(value("TrackBarP3"), 77);
    EXPECT_EQ(value("GridShow"), 1);
    // The file was written with the program's own section, so it counts as reproducible.
    EXPECT_TRUE(project->reproducible);
}

TEST_F(ProjectFileTest, MissingAndUnparsableKeysReadAsTheTablesDefaults)
{
    // Param 1 holds 12abc, which does not parse. Only Pattern=3 is taken from this file, and every
    // control checked below except PatternBox must keep its table default.
    const QString path = writeTestFile(QDir(session.folders.projects), QStringLiteral("sparse.prj"),
                                       "[Project]\nPattern=3\nParam 1=12abc\nBrick depth=7.5\nNo picture=x\n");
    auto project = readProjectFile(path);
    ASSERT_TRUE(project.isOk());
    const struct
    {
        const char *control;
        double expected;
    } cases[] = {
        {"PatternBox", 3}, {"TrackBarP1", 0}, {"TrackBarP2", 50}, {"FrameOnly", 1}, {"Blending", 1},
        {"Edges", 1},      {"HorSize", 60},   {"DepthSpin", 5},   {"ShadeEdit", 5}, {"BrickSize", 25},
        {"CB3D", 1},       {"CBMIni1x1", 1},  {"GridShow", 0},    {"BlendBar", 0},
    };
    for (const auto &c : cases) {
        // Starts at -999, so a control missing from values fails the check instead of passing as
        // 0.
        double v = -999;
        for (const auto &[name, value] : project->values)
            if (name == QLatin1String(c.control))
                v = value;
        EXPECT_EQ(v, c.expected) << c.control;
    }
    // There is no Reproduction section, so the project is not reproducible.
    EXPECT_FALSE(project->reproducible);
}

TEST_F(ProjectFileTest, KaleidoscopeStrokeIsSavedAsPointsAndRestoredExactly)
{
    smallPicture();
    // Setting the pattern through userSetValue runs its handler; the assert confirms the geometry
    // switched to 9 before the stroke is drawn.
    session.controls.userSetValue(QStringLiteral("PatternBox"), 9);
    ASSERT_EQ(session.grid.GeometryType, 9);
    geometry::drawStrokes(session, {{QPoint(10, 12), QPoint(20, 25), QPoint(30, 7)}});
    const QString path = file("kal.prj");
    ASSERT_TRUE(persistence::writeProjectFile(session, path).isOk());
    session::SettingsFile ini;
    ASSERT_TRUE(ini.load(path).isOk());
    // Points holds the stroke length, and the points are stored under keys 1 to 3 with no key 4.
    EXPECT_EQ(ini.readInt(QStringLiteral("Kaleidoscope"), QStringLiteral("Points"), -1), 3);
    EXPECT_TRUE(ini.hasKey(QStringLiteral("Kaleidoscope"), QStringLiteral("3")));
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Kaleidoscope"), QStringLiteral("4")));

    // Read as the project's own keys say (our section taken out): a stroke of exactly three points.
    QByteArray text = readAll(path);
    // The Reproduction section is the last one in the file, so cutting the text there drops it.
    // The read must then rebuild the stroke from the Kaleidoscope keys alone.
    text.truncate(text.indexOf("[Reproduction]"));
    const QString plain = writeTestFile(QDir(session.folders.projects), QStringLiteral("plain.prj"), text);
    // The pattern is reset to 0 first, so geometry type 9 afterwards can only come from the file.
    session.controls.userSetValue(QStringLiteral("PatternBox"), 0);
    ASSERT_TRUE(persistence::ReadProject(session, plain).isOk());
    EXPECT_EQ(session.grid.GeometryType, 9);
    const auto &board = geometry::boardState(session);
    ASSERT_EQ(board.StrokeCount(), 3);
    EXPECT_EQ(QPoint(board.StrokeX[2], board.StrokeY[2]), QPoint(30, 7));
}

TEST_F(ProjectFileTest, KaleidoscopeLimitsAndBadPoints)
{
    smallPicture();
    QByteArray big = "[Project]\nPattern=9\n[Kaleidoscope]\nPoints=30000\n";
    // Each point uses the "%6d %6d" column layout that parseKaleidoscopePoint reads. The x values
    // run 0 to 49 and the y values 0 to 39, so every line parses.
    for (int k = 1; k <= 30000; ++k)
        big += QByteArray::number(k) + "=" + QString::asprintf("%6d %6d", k % 50, k % 40).toLatin1() + "\n";
    auto limited = readProjectFile(writeTestFile(QDir(dir.path()), QStringLiteral("big.prj"), big));
    ASSERT_TRUE(limited.isOk());
    // Only kMaxStrokePoints points are kept, and the rest are counted in kaleidoscopeLeftOut. For
    // example, with 30000 points in the file the left-out count is 30000 minus the cap.
    EXPECT_EQ(int(limited->kaleidoscope.size()), geometry::kMaxStrokePoints);
    EXPECT_EQ(limited->kaleidoscopeLeftOut, 30000 - geometry::kMaxStrokePoints);

    auto none = readProjectFile(writeTestFile(QDir(dir.path()), QStringLiteral("none.prj"),
                                              "[Project]\nPattern=9\n[Kaleidoscope]\n1=    12     34\n"));
    ASSERT_TRUE(none.isOk());
    // A numbered point is ignored when no Points key says how many to read.
    EXPECT_TRUE(none->kaleidoscope.empty()); // no Points key: no stroke
    EXPECT_FALSE(none->kaleidoscopeBad);

    // A letter in a point: the warning instead of the success message, the run still happens.
    const QString bad = writeTestFile(QDir(session.folders.projects), QStringLiteral("bad.prj"),
                                      "[Project]\nPattern=9\n[Kaleidoscope]\nPoints=2\n1=    12     34\n2=    1x     5\n");
    host.messages.clear();
    ASSERT_TRUE(persistence::ReadProject(session, bad).isOk());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, MessageType::Warning);
    EXPECT_EQ(host.messages[0].second, session.texts.caption(103) + QStringLiteral(" \"bad\" ") + session.texts.caption(120));
    // One bad point drops the whole stroke, not just that point: the board ends up with no points
    // at all.
    EXPECT_EQ(geometry::boardState(session).StrokeCount(), 0);
    EXPECT_GE(host.results, 1); // choosing the board shows it white; the run still comes
}

TEST_F(ProjectFileTest, OpeningSetsTheControlsWithoutRunsThenRunsOnceAndNamesTheProject)
{
    smallPicture();
    set("Automatic", 1);
    const QString path = writeTestFile(QDir(session.folders.projects), QStringLiteral("My hexagons.prj"),
                                       "[Project]\nPattern=3\nParam 1=40\nParam 2=60\nGrid=1\nNo picture=0\n");
    host.messages.clear();
    ASSERT_TRUE(persistence::ReadProject(session, path).isOk());
    // Although Automatic is on, setting each control from the file starts no run; exactly one run
    // comes after all controls are set.
    EXPECT_EQ(host.results, 1); // exactly one run, at the end
    EXPECT_EQ(session.grid.GeometryType, 3);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("TrackBarP1")), 40);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("TrackBarP2")), 60);
    EXPECT_TRUE(session.controls.checked(QStringLiteral("GridShow")));
    // The panel caption is the file name without its .prj extension, with a leading blank.
    EXPECT_EQ(session.controls.at(QStringLiteral("ProjectPanel")).caption, QStringLiteral(" My hexagons"));
    ASSERT_FALSE(host.messages.empty());
    // The success message names the project by its base name in quotes, between captions 103 and
    // 121.
    EXPECT_EQ(lastMessage(), session.texts.caption(103) + QStringLiteral(" \"My hexagons\" ") + session.texts.caption(121));
    EXPECT_TRUE(session.FormReady);
}

TEST_F(ProjectFileTest, AHarmonographProjectDrawsTheFigureInsteadOfAMosaic)
{
    smallPicture();
    pendulum::InitPendulumDrawing(session);
    const QString path = writeTestFile(QDir(session.folders.projects), QStringLiteral("harm.prj"),
                                       "[Project]\nPattern=15\n[Pendulum1]\nAmplitude=80\n");
    host.results = 0;
    // The grid's cells.Top is recorded before the read, so an unchanged value afterwards shows
    // that no grid was built.
    const int runsBefore = int(session.grid.cells.Top);
    ASSERT_TRUE(persistence::ReadProject(session, path).isOk());
    EXPECT_EQ(session.grid.GeometryType, 15);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("Ampl1")), 80);
    // Points were computed for the figure, so the harmonograph was drawn in place of a mosaic.
    EXPECT_FALSE(pendulum::state(session).PendulumPoints.empty());
    EXPECT_EQ(int(session.grid.cells.Top), runsBefore); // no grid was built
}

TEST_F(ProjectFileTest, SaveMessageShowsTheFullPathAndTypedNamesGetTheExtension)
{
    smallPicture();
    // The typed path has no extension; SaveProject must add .prj before writing.
    host.saveAnswer = file("typed");
    persistence::SaveProject(session);
    const QString expected = file("typed.prj");
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_EQ(host.titles.value(0), session.texts.caption(100));
    // The message carries the full path with native separators, unlike the delete and open
    // messages, which show only the base name.
    EXPECT_EQ(lastMessage(), session.texts.caption(103) + QStringLiteral(" \"") + QDir::toNativeSeparators(expected) +
                                 QStringLiteral("\" ") + session.texts.caption(119));
    // Only the last path component counts, so the dot in the folder name a.b is not taken as an
    // extension. A name that already ends in .prj is left as it is.
    EXPECT_EQ(persistence::withProjectExtension(QStringLiteral("a.b/c")), QStringLiteral("a.b/c.prj"));
    EXPECT_EQ(persistence::withProjectExtension(QStringLiteral("x.prj")), QStringLiteral("x.prj"));
}

TEST_F(ProjectFileTest, DeleteAsksFirstAndNoKeepsTheFile)
{
    const QString path = writeTestFile(QDir(session.folders.projects), QStringLiteral("old.prj"), "[Project]\n");
    host.openAnswer = path;
    host.answerYes = false;
    // The answer No must leave the file in place and show no message; only the question is asked.
    persistence::DeleteProject(session);
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.questions[0], session.texts.caption(102) + QStringLiteral(" \"old\""));
    EXPECT_TRUE(host.messages.empty());

    host.answerYes = true;
    persistence::DeleteProject(session);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(lastMessage(), session.texts.caption(103) + QStringLiteral(" \"old\" ") + session.texts.caption(104));
    // Each DeleteProject opens the file dialog first, so the second call's title sits at index 1.
    EXPECT_EQ(host.titles.value(1), session.texts.caption(101));
}

TEST_F(ProjectFileTest, AFailedSaveKeepsTheOldProjectAndSaysWhy)
{
    smallPicture();
    const QString path = writeTestFile(QDir(session.folders.projects), QStringLiteral("keep.prj"), "[Project]\nPattern=4\n");
    Status saved = Status::ok();
    {
        // A full disk, as far as this process can tell: writes past 200 bytes fail (for root too).
        const FileSizeLimit limit(200);
        // Without an active limit, the write could succeed and the test would prove nothing, so
        // the test stops here.
        ASSERT_TRUE(limit.active());
        // The limit is lifted at the end of this block, before the checks read the file back.
        saved = persistence::WriteProject(session, path);
    }
    EXPECT_FALSE(saved.isOk());
    // The failed write must leave the old bytes untouched, and no partial or temporary file may
    // stay in the folder.
    EXPECT_EQ(readAll(path), QByteArray("[Project]\nPattern=4\n"));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().first, MessageType::Error);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("keep.prj")));
    EXPECT_EQ(QDir(session.folders.projects).entryList(QDir::Files), QStringList{QStringLiteral("keep.prj")});
}

TEST_F(ProjectFileTest, AProjectThatCannotBeReadIsReportedAndChangesNothing)
{
    smallPicture();
    session.controls.userSetValue(QStringLiteral("PatternBox"), 2);
    // Snapshot of every control's name, value and caption, compared after each failed read.
    const QStringList before = [&] {
        QStringList out;
        for (const session::Control *c : session.controls.all())
            out << c->name + QLatin1Char('=') + QString::number(c->value) + c->caption;
        return out;
    }();
    const QString folderProject = dir.filePath(QStringLiteral("folder.prj"));
    QDir().mkpath(folderProject);
    // A path that does not exist, a folder with a project name, and a device that reads as an
    // endless stream of zero bytes. Each one must fail the read.
    for (const QString &path : {dir.filePath(QStringLiteral("vanished.prj")), folderProject,
                                QStringLiteral("/dev/zero")}) {
        host.messages.clear();
        host.results = 0;
        EXPECT_FALSE(persistence::ReadProject(session, path).isOk()) << path.toStdString();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, MessageType::Error);
        // The error names the path in native separators, so the user can tell which file failed.
        EXPECT_TRUE(host.messages[0].second.contains(QDir::toNativeSeparators(path))) << host.messages[0].second.toStdString();
        EXPECT_EQ(host.results, 0);
        QStringList after;
        for (const session::Control *c : session.controls.all())
            after << c->name + QLatin1Char('=') + QString::number(c->value) + c->caption;
        // A failed read must change no control value or caption, start no run, and leave the form
        // ready.
        EXPECT_EQ(after, before) << path.toStdString();
        EXPECT_TRUE(session.FormReady);
    }
}

TEST_F(ProjectFileTest, OurSectionBringsBackTheSourceOutputSizeAndSeedAndWarnsOfAChangedPicture)
{
    smallPicture();
    // The path is taken before another picture replaces the source.
    const QString picture = session.PicturePath;
    set("SpinEdit5", 30);
    set("PaperBox", 2);
    session.runSeed = 4242;
    const QString path = file("repro.prj");
    ASSERT_TRUE(persistence::writeProjectFile(session, path).isOk());

    // Another picture and other sizes meanwhile.
    loadSource(Picture(32, 32, Rgb{200, 10, 10}));
    set("SpinEdit5", 60);
    set("PaperBox", 0);
    auto project = readProjectFile(path);
    ASSERT_TRUE(project.isOk());
    // The picture is stored as an absolute path, along with the seed that was set by hand.
    EXPECT_EQ(project->picture, QFileInfo(picture).absoluteFilePath());
    EXPECT_EQ(project->seed, 4242u);
    // The stored picture is still the same on disk at this point, so there are no source warnings
    // yet.
    EXPECT_TRUE(persistence::sourceWarnings(*project).isEmpty());

    host.messages.clear();
    ASSERT_TRUE(persistence::ReadProject(session, path).isOk());
    EXPECT_EQ(session.PicturePath, QFileInfo(picture).absoluteFilePath());
    EXPECT_EQ(session.controls.intValue(QStringLiteral("SpinEdit5")), 30);
    EXPECT_EQ(session.controls.intValue(QStringLiteral("PaperBox")), 2);
    EXPECT_EQ(session.runSeed, 4242u); // the run started from the project's seed

    // The picture changes on disk: it is used, with a warning.
    ASSERT_TRUE(raster::writePictureFile(picture, Picture(64, 48, Rgb{1, 2, 3})).isOk());
    host.messages.clear();
    ASSERT_TRUE(persistence::ReadProject(session, path).isOk());
    bool warned = false;
    for (const auto &[type, text] : host.messages)
        warned = warned || (type == MessageType::Warning && text.contains(QStringLiteral("has changed")));
    EXPECT_TRUE(warned);
}

} // namespace
} // namespace tg::test
