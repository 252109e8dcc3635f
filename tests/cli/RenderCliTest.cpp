/*
 * Runs the command-line render tool as a child process through the RenderCliTest fixture and
 * checks its exit status, its stderr, the JSON it prints with --info and the picture files it
 * writes. Each test builds its inputs in the fixture's temporary directory with picture,
 * writeBytes or the metafile builders, calls run with an option list, and reads results back with
 * bytes or raster::readPictureFile. Status 0 goes with a written picture, 2 with usage errors and
 * 3 with input, output and resource failures. The failing cases also check for a one-line message
 * and that no output file appears. Determinism tests compare output files byte for byte across
 * thread counts or equivalent options.
 */
#include "core/CoreSession.h"
#include "pendulum/Pendulum.h"
#include "raster/PictureFile.h"
#include "support/CliRun.h"
#include "support/MetafileFixtures.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;

using test::CliResult;

// Gives every test its own temporary directory and helpers that place files in it, so tests never
// see each other's inputs or outputs.
class RenderCliTest : public ::testing::Test
{
protected:
    // Starts the "render" command with args; threads, when not empty, goes into TREVOGLYN_THREADS
    // in the extra environment, and inChild is handed on to runCli, which the tests below use to
    // lower resource limits.
    CliResult run(const QStringList &args, const QString &threads = QString(),
                  const std::function<void()> &inChild = {})
    {
        // Left empty when no thread count is given, so the child gets no TREVOGLYN_THREADS from
        // this fixture.
        QProcessEnvironment extra;
        if (!threads.isEmpty())
            extra.insert(QStringLiteral("TREVOGLYN_THREADS"), threads);
        return test::runCli(QStringLiteral("render"), args, dir.path(), extra, inChild);
    }
    // Resolves a bare file name inside the temporary directory; every input and output in these
    // tests goes through here.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Returns an empty array when the file cannot be opened, so two missing files compare equal;
    // callers check for a non-empty result before comparing.
    QByteArray bytes(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Uses EXPECT rather than ASSERT, so a failed write is recorded but the path is still returned
    // and the test goes on.
    QString writeBytes(const char *name, const QByteArray &content)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
        return f.fileName();
    }
    // Writes p through the project's own picture writer and returns the full path for use as a
    // command-line argument.
    QString picture(const char *name, const Picture &p)
    {
        const QString file = path(name);
        EXPECT_TRUE(raster::writePictureFile(file, p).isOk());
        return file;
    }

    // QTemporaryDir removes itself and its contents when the fixture is destroyed, which is after
    // each test.
    QTemporaryDir dir;
};

// Pins the exact layout numbers that --info reports for a 1200 x 900 picture on A5 with grid size
// 30 and no rim, so any change in the sizing arithmetic shows up here.
TEST_F(RenderCliTest, InfoReportsTheFactsOfTheRun)
{
    const QString src = picture("wide.png", Picture(1200, 900, Rgb{40, 80, 120}));
    const CliResult r =
        run({QStringLiteral("--picture"), src, QStringLiteral("--paper"), QStringLiteral("A5"),
             QStringLiteral("--grid-size"), QStringLiteral("30"), QStringLiteral("--set"),
             QStringLiteral("NoRim=0"), QStringLiteral("--out"), path("out.png"), QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // An unparsable stdout gives an empty object, and each lookup below then reads 0 and fails its
    // check.
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(info[QStringLiteral("GridCols")].toInt(), 37);
    EXPECT_EQ(info[QStringLiteral("GridRows")].toInt(), 28);
    EXPECT_EQ(info[QStringLiteral("CanvasWidth")].toInt(), 1140);
    EXPECT_EQ(info[QStringLiteral("CropRect")].toVariant().toList(), (QVariantList{0, 139, 1140, 1002}));
    EXPECT_EQ(info[QStringLiteral("ResultWidth")].toInt(), 1139);
    EXPECT_EQ(info[QStringLiteral("ResultHeight")].toInt(), 862);
    EXPECT_EQ(info[QStringLiteral("RimWidth")].toInt(), 0);
    // The expected value is 37 squared, built from the column count alone and not from columns
    // times rows (37 * 28).
    EXPECT_EQ(info[QStringLiteral("CellListTop")].toInt(), 37 * 37);
    EXPECT_TRUE(info.contains(QStringLiteral("ElapsedMs")));
    EXPECT_TRUE(info.contains(QStringLiteral("SizeText")));
    // The written picture must agree with the reported ResultWidth, and a pixel well inside keeps
    // the plain source colour, since a single-colour source leaves nothing else to draw.
    auto out = raster::readPictureFile(path("out.png"));
    ASSERT_TRUE(out.isOk());
    EXPECT_EQ(out->width(), 1139);
    EXPECT_EQ(out->pixel(500, 400), (Rgb{40, 80, 120}));
}

// Without --picture the built-in picture is used; the loop writes it as JPEG, BMP and PNG, where
// the upper-case "d.BMP" checks that the extension is matched regardless of case.
TEST_F(RenderCliTest, DefaultPictureWithRimAndEveryOutputType)
{
    for (const char *name : {"d.jpg", "d.BMP", "d.png"}) {
        const CliResult r = run({QStringLiteral("--out"), path(name), QStringLiteral("--info")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(info[QStringLiteral("SourceWidth")].toInt(), 600);
        EXPECT_EQ(info[QStringLiteral("RimWidth")].toInt(), 16); // Round(600 * 4 / 150)
        auto out = raster::readPictureFile(path(name));
        ASSERT_TRUE(out.isOk()) << name;
        // The file written must match the width --info reports, whatever the format.
        EXPECT_EQ(out->width(), info[QStringLiteral("ResultWidth")].toInt());
    }
}

// Under the rule noted above, RimBar=4 on a 1000-wide picture gives 1000 * 4 / 150 = 26.67, which
// must round up to 27.
TEST_F(RenderCliTest, RimEdgeCase)
{
    const QString src = picture("rim.bmp", Picture(1000, 500, Rgb{1, 2, 3}));
    const CliResult r =
        run({QStringLiteral("--picture"), src, QStringLiteral("--set"), QStringLiteral("RimBar=4"),
             QStringLiteral("--out"), path("rim.jpg"), QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(info[QStringLiteral("RimWidth")].toInt(), 27);
    EXPECT_EQ(info[QStringLiteral("SourceWidth")].toInt(), 1000);
    // The reported source height is 526 for a 500-high picture while the width stays 1000.
    EXPECT_EQ(info[QStringLiteral("SourceHeight")].toInt(), 526);
}

TEST_F(RenderCliTest, SameSeedSamePictureWhateverTheThreadCount)
{
    // Reads a file from the temporary directory, with an empty result on failure, so the isEmpty
    // check below keeps two missing files from passing as equal.
    auto bytes = [this](const char *name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Options shared by the first three runs; "--out" comes last so each run appends its own file
    // name.
    const QStringList common = {
        QStringLiteral("--seed"),          QStringLiteral("7"),           QStringLiteral("--set"),
        QStringLiteral("PatternColors=1"), QStringLiteral("--set"),       QStringLiteral("Blending=1"),
        QStringLiteral("--set"),           QStringLiteral("AutoAlias=1"), QStringLiteral("--out")};
    // The three runs differ only in thread count (1, 3 and 2), so any byte difference in their
    // outputs comes from the thread count.
    ASSERT_EQ(run(common + QStringList{path("one.png")}, QStringLiteral("1")).exitCode, 0);
    ASSERT_EQ(run(common + QStringList{path("three.png")}, QStringLiteral("3")).exitCode, 0);
    ASSERT_EQ(run(common + QStringList{path("again.png")}, QStringLiteral("2")).exitCode, 0);
    EXPECT_FALSE(bytes("one.png").isEmpty());
    EXPECT_EQ(bytes("one.png"), bytes("three.png"));
    EXPECT_EQ(bytes("one.png"), bytes("again.png"));
    // Without pattern colours the lines are drawn in bands of rows, one a core, and the wide lines
    // that cross from one band into another after them.
    const QStringList banded = {QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--grid-size"),
                                QStringLiteral("9"),      QStringLiteral("--set"), QStringLiteral("LineSpin=5"),
                                QStringLiteral("--set"),  QStringLiteral("TrackBarP1=60"), QStringLiteral("--out")};
    // The second pair repeats the check with the grid, LineSpin and slider settings above,
    // comparing one thread with three.
    ASSERT_EQ(run(banded + QStringList{path("banded-one.png")}, QStringLiteral("1")).exitCode, 0);
    ASSERT_EQ(run(banded + QStringList{path("banded-three.png")}, QStringLiteral("3")).exitCode, 0);
    EXPECT_FALSE(bytes("banded-one.png").isEmpty());
    EXPECT_EQ(bytes("banded-one.png"), bytes("banded-three.png"));
}

// Every geometry with all its sliders at one end of their ranges, through the batch renderer:
// a picture or the documented empty canvas, never a crash or a hang.
TEST_F(RenderCliTest, SliderRangeEndsOfEveryGeometryGiveAResult)
{
    // Lowest and highest value of one slider; the entry at index k becomes TrackBarP(k+1).
    struct Range
    {
        int minimum, maximum;
    };
    // Indexed by geometry code, so nine geometries, 0 to 8, are run, each at both ends of all its
    // sliders.
    const std::vector<std::vector<Range>> sliders = {
        {{-50, 100}},
        {{0, 100}, {0, 100}, {-100, 100}, {-100, 100}, {0, 100}},
        {{-100, 100}, {5, 100}, {-100, 100}, {-100, 100}, {5, 50}},
        {{0, 100}, {0, 100}, {-50, 100}},
        {{-100, 100}, {100, 200}, {0, 100}},
        {{-100, 100}, {100, 200}, {0, 100}},
        {{0, 100}, {0, 100}, {0, 100}, {0, 100}},
        {{0, 100}, {0, 100}, {0, 100}},
        {{-100, 100}, {-100, 100}, {-100, 100}, {0, 100}, {10, 100}, {0, 100}},
    };
    // A small 160 x 120 source keeps the eighteen runs short.
    const QString src = picture("small.png", Picture(160, 120, Rgb{90, 120, 150}));
    for (int code = 0; code < int(sliders.size()); ++code) {
        for (bool high : {false, true}) {
            QStringList args = {QStringLiteral("--picture"),   src,
                                QStringLiteral("--geometry"),  QString::number(code),
                                QStringLiteral("--grid-size"), QStringLiteral("40"),
                                QStringLiteral("--seed"),      QStringLiteral("3"),
                                QStringLiteral("--set"),       QStringLiteral("PatternColors=1"),
                                QStringLiteral("--out"),       path("ends.png"),
                                QStringLiteral("--info")};
            for (size_t k = 0; k < sliders[size_t(code)].size(); ++k) {
                const Range r = sliders[size_t(code)][k];
                // Slider names count from 1, hence k + 1; for example code 4, high, sets
                // TrackBarP2=200.
                args << QStringLiteral("--set")
                     << QStringLiteral("TrackBarP%1=%2").arg(k + 1).arg(high ? r.maximum : r.minimum);
            }
            const CliResult r = run(args);
            EXPECT_EQ(r.exitCode, 0) << "code " << code << (high ? " high: " : " low: ")
                                     << r.err.toStdString();
            const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
            // Checked even when the exit status check above fails, so the message names the
            // geometry code again.
            EXPECT_GT(info[QStringLiteral("ResultWidth")].toInt(), 0) << "code " << code;
        }
    }
}

TEST_F(RenderCliTest, UsageErrorsExitWithTwo)
{
    const QString out = path("never.png");
    // Each case breaks one rule: an unknown control, a value out of range, a missing "=value", a
    // control that cannot be set, an unknown paper, a grid size of 4, geometry 19, a negative
    // seed, an unknown output extension, an unknown option, and no arguments at all.
    const QStringList cases[] = {
        {QStringLiteral("--set"), QStringLiteral("NoSuchControl=1"), QStringLiteral("--out"), out},
        {QStringLiteral("--set"), QStringLiteral("TrackBarP1=101"), QStringLiteral("--out"), out},
        {QStringLiteral("--set"), QStringLiteral("NoRim=2"), QStringLiteral("--out"), out},
        {QStringLiteral("--set"), QStringLiteral("TrackBarP1"), QStringLiteral("--out"), out},
        {QStringLiteral("--set"), QStringLiteral("StatusPanel=1"), QStringLiteral("--out"), out},
        {QStringLiteral("--paper"), QStringLiteral("B4"), QStringLiteral("--out"), out},
        {QStringLiteral("--grid-size"), QStringLiteral("4"), QStringLiteral("--out"), out},
        {QStringLiteral("--geometry"), QStringLiteral("19"), QStringLiteral("--out"), out},
        {QStringLiteral("--seed"), QStringLiteral("-1"), QStringLiteral("--out"), out},
        {QStringLiteral("--out"), path("never.tif")},
        {QStringLiteral("--bogus")},
        {},
    };
    for (const QStringList &args : cases) {
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        // Only never.png is checked; the never.tif case writes nowhere else that this loop looks
        // at.
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The help once listed no control at all: it walked an empty model instead of the tables.
TEST_F(RenderCliTest, HelpListsEverySettableControlOnOneLineWithItsHint)
{
    const CliResult r = run({QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    // Walks the session's own control list, so any control added there is checked against the help
    // text without changing this test.
    const core::CoreSession session;
    int listed = 0;
    for (const session::Control *c : session.controls.all()) {
        using K = session::ControlKind;
        // The pendulum drawings' controls belong to the pendulum command (the multiplier serves both).
        const bool mosaic = !pendulum::isPendulumControl(session, c->name) || c->name == QLatin1String("MultSpin");
        const bool settable = mosaic && (c->kind == K::TrackBar || c->kind == K::SpinEdit || c->kind == K::CheckBox ||
                                         c->kind == K::RadioButton || c->kind == K::ComboBox || c->kind == K::Edit ||
                                         c->kind == K::ColourShape || c->kind == K::ColourPicker);
        // The two leading spaces and the trailing space keep one name from matching a longer one
        // that starts with it, as TrackBarP1 would otherwise match TrackBarP10.
        const QString lead = QStringLiteral("  ") + c->name + QLatin1Char(' ');
        const QStringList own = lines.filter(lead);
        if (!settable) {
            EXPECT_TRUE(own.isEmpty()) << c->name.toStdString() << " cannot be set but is listed";
            continue;
        }
        // Exactly one line per settable control: none means it is missing, two means it is listed
        // twice.
        ASSERT_EQ(own.size(), 1) << c->name.toStdString();
        EXPECT_TRUE(own.first().startsWith(lead)) << own.first().toStdString();
        EXPECT_TRUE(own.first().endsWith(c->hint)) << own.first().toStdString();
        ++listed;
    }
    EXPECT_GT(listed, 0);
    // Captions read as the window shows them at its defaults.
    EXPECT_TRUE(
        lines.filter(QStringLiteral("  NoRim ")).value(0).contains(QStringLiteral("\"White rim: 4\"")));
    // The SpinEdit5 line must show its range as "5..100 ".
    EXPECT_TRUE(lines.filter(QStringLiteral("  SpinEdit5 ")).value(0).contains(QStringLiteral("5..100 ")));
}

TEST_F(RenderCliTest, InputErrorsExitWithThreeAndWriteNothing)
{
    QFile truncated(path("truncated.png"));
    {
        // A valid PNG is written first so that its first half gives a file with a real header but
        // cut-off data.
        const QString good = picture("good.png", Picture(64, 32, Rgb{1, 2, 3}));
        QFile g(good);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        const QByteArray bytes = g.readAll();
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        truncated.write(bytes.left(bytes.size() / 2));
        truncated.close();
    }
    // Plain text under a .jpg name checks that the content, not the extension, decides.
    QFile text(path("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words, not a picture");
    text.close();

    const QString out = path("result.png");
    // One failing run and the path its single-line message must contain.
    struct Case
    {
        QStringList args;
        QString named; // the message names this
    };
    const Case cases[] = {
        {{QStringLiteral("--picture"), path("missing.png"), QStringLiteral("--out"), out},
         path("missing.png")},
        {{QStringLiteral("--picture"), path("truncated.png"), QStringLiteral("--out"), out},
         path("truncated.png")},
        {{QStringLiteral("--picture"), path("notes.jpg"), QStringLiteral("--out"), out}, path("notes.jpg")},
        {{QStringLiteral("--mask"), path("missing.png"), QStringLiteral("--out"), out}, path("missing.png")},
        {{QStringLiteral("--glass"), path("notes.jpg"), QStringLiteral("--out"), out}, path("notes.jpg")},
        {{QStringLiteral("--out"), path("no/such/folder/r.png")}, path("no/such/folder/r.png")},
    };
    for (const Case &c : cases) {
        const CliResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 3) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
        // After trimming, no newline may remain, so the whole message is one line.
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The header alone claims 60000 * 60000 pixels at 3 bytes each, about 10.8 GB, so the size must be
// refused from the header before any pixel buffer is allocated.
TEST_F(RenderCliTest, HugeHeaderIsRefusedBeforeDecoding)
{
    // A BMP header that claims 60000 x 60000 pixels and carries no pixel data.
    QByteArray bmp(54, '\0');
    // Stores v little-endian, least significant byte first, as BMP header fields are laid out.
    auto put32 = [&bmp](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The file size and the pixel-data offset are both 54, the length of the header itself, so the
    // file holds no pixels.
    put32(2, 54);
    put32(10, 54);
    // Under the standard BMP layout these are the 40-byte info header size, width, height, one
    // colour plane and 24 bits per pixel.
    put32(14, 40);
    put32(18, 60000);
    put32(22, 60000);
    bmp[26] = 1;
    bmp[28] = 24;
    QFile f(path("huge.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    const CliResult r =
        run({QStringLiteral("--picture"), path("huge.bmp"), QStringLiteral("--out"), path("h.png")});
    EXPECT_EQ(r.exitCode, 3);
    // The message must give "too large" as the reason, not a generic read failure.
    EXPECT_TRUE(r.err.contains(QStringLiteral("too large"))) << r.err.toStdString();
}

TEST_F(RenderCliTest, TextPatternAndGeometriesByName)
{
    // --text makes the source picture from the given text; a width above 100 shows that a picture
    // was in fact rendered from "Ab".
    const CliResult text =
        run({QStringLiteral("--text"), QStringLiteral("Ab"), QStringLiteral("--set"),
             QStringLiteral("NoRim=0"), QStringLiteral("--out"), path("t.png"), QStringLiteral("--info")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(text.out.toUtf8()).object();
    EXPECT_GT(info[QStringLiteral("SourceWidth")].toInt(), 100);

    // Geometries by name, the ones that make their own result too.
    for (const char *name : {"Smart grid", "Broken glass"}) {
        const CliResult made =
            run({QStringLiteral("--geometry"), QString::fromLatin1(name), QStringLiteral("--out"), path("s.png")});
        EXPECT_EQ(made.exitCode, 0) << name << made.err.toStdString();
        EXPECT_TRUE(QFile::exists(path("s.png")));
        // Removed after each run so that the exists check reflects that run alone.
        QFile::remove(path("s.png"));
    }
}

TEST_F(RenderCliTest, MetafilesMakeMosaicsAndDamagedOnesExitWithThree)
{
    const Rgb red{255, 0, 0};
    {
        // Left half red, right half white.
        EmfBuilder emf(path("drawing.emf"), 200, 120);
        // A red rectangle with no outline over the left 100 of the 200 columns.
        emf.brush(red).nullPen().add(U_EMRRECTANGLE_set(rectl(0, 0, 100, 120)));
        emf.finish();
        WmfBuilder wmf(path("drawing.wmf"), 200, 120);
        wmf.brush(red).nullPen().add(U_WMRRECTANGLE_set(U_RECT16{0, 0, 100, 120}));
        // Only the WMF bytes are kept, to make the damaged copy below.
        const QByteArray bytes = wmf.finish();
        // Declared inside the block so it is closed and flushed when the block ends, before the
        // CLI reads it.
        QFile broken(path("broken.wmf"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // Dropping the last 10 bytes leaves a WMF whose end is missing.
        broken.write(bytes.left(bytes.size() - 10));
    }
    // True as soon as one pixel is strongly red (r above 200, g and b below 60); returns false
    // only after scanning every pixel.
    auto reddish = [](const Picture &p) {
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (const Rgb c = p.pixel(x, y); c.r > 200 && c.g < 60 && c.b < 60)
                    return true;
        return false;
    };
    // Option, metafile and output name for each run expected to succeed.
    const struct
    {
        const char *option;
        const char *file;
        const char *out;
    } good[] = {
        {"--picture", "drawing.emf", "emf.png"},
        {"--picture", "drawing.wmf", "wmf.png"},
        {"--glass", "drawing.wmf", "glass.png"},
    };
    for (const auto &c : good) {
        SCOPED_TRACE(c.file);
        const CliResult r =
            run({QLatin1String(c.option), path(c.file), QStringLiteral("--out"), path(c.out)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto out = raster::readPictureFile(path(c.out));
        ASSERT_TRUE(out.isOk()) << out.message().toStdString();
        // Only the --picture runs are checked for red; the --glass run need only succeed and
        // produce a readable file.
        if (QLatin1String(c.option) == QLatin1String("--picture")) {
            EXPECT_TRUE(reddish(out.value())) << "the mosaic takes its colours from the metafile";
        }
    }

    // The damaged WMF must be refused both as the picture and as the mask, with the same one-line
    // message.
    for (const char *option : {"--picture", "--mask"}) {
        const CliResult r =
            run({QLatin1String(option), path("broken.wmf"), QStringLiteral("--out"), path("b.png")});
        EXPECT_EQ(r.exitCode, 3) << option;
        EXPECT_TRUE(r.err.contains(path("broken.wmf"))) << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("b.png")));
    }
}

// Regression: "--grid-size nan" was taken (as 5); "inf", blanks and trailing junk fared the same
// wherever a number was read.
TEST_F(RenderCliTest, NotQuiteANumberIsAUsageError)
{
    const QString out = path("never.png");
    // Each case is a value that a lenient parser could read as a number: "nan", "inf", empty,
    // trailing text, leading or trailing blanks, hex, an exponent where an integer is wanted, and
    // 4294967296, which is 2^32, one past the largest 32-bit unsigned value.
    const QStringList cases[] = {
        {QStringLiteral("--grid-size"), QStringLiteral("nan")},
        {QStringLiteral("--grid-size"), QStringLiteral("inf")},
        {QStringLiteral("--grid-size"), QStringLiteral("")},
        {QStringLiteral("--grid-size"), QStringLiteral("10abc")},
        {QStringLiteral("--grid-size"), QStringLiteral(" 10")},
        {QStringLiteral("--grid-size"), QStringLiteral("0x10")},
        {QStringLiteral("--seed"), QStringLiteral("nan")},
        {QStringLiteral("--seed"), QStringLiteral("7 ")},
        {QStringLiteral("--seed"), QStringLiteral("1e3")},
        {QStringLiteral("--seed"), QStringLiteral("4294967296")},
        {QStringLiteral("--quality"), QStringLiteral("inf")},
        {QStringLiteral("--quality"), QStringLiteral("50.5")},
        {QStringLiteral("--quality"), QStringLiteral("")},
        {QStringLiteral("--geometry"), QStringLiteral("3x")},
        {QStringLiteral("--geometry"), QStringLiteral("nan")},
        {QStringLiteral("--set"), QStringLiteral("TrackBarP1=nan")},
        {QStringLiteral("--set"), QStringLiteral("TrackBarP1=-inf")},
        {QStringLiteral("--set"), QStringLiteral("TrackBarP1=")},
        {QStringLiteral("--set"), QStringLiteral("TrackBarP1=40px")},
        {QStringLiteral("--set"), QStringLiteral("SpinEdit5=nan")},
        {QStringLiteral("--set"), QStringLiteral("NoRim= 1")},
        {QStringLiteral("--set"), QStringLiteral("PatternBox=nan")},
        {QStringLiteral("--set"), QStringLiteral("PatternBox=19")},
        {QStringLiteral("--set"), QStringLiteral("PatternBox=-1")},
        {QStringLiteral("--set"), QStringLiteral("PatternBox=Hexagons")},
    };
    for (const QStringList &c : cases) {
        const CliResult r = run(c + QStringList{QStringLiteral("--out"), out});
        EXPECT_EQ(r.exitCode, 2) << c.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        // The message names the option, and for --set the control and value.
        EXPECT_TRUE(r.err.contains(c.first() == QLatin1String("--set") ? c.last() : c.first()))
            << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // Numbers written in full still pass.
    const CliResult fine = run({QStringLiteral("--grid-size"), QStringLiteral("+4.5e1"),
                                QStringLiteral("--seed"), QStringLiteral("0"), QStringLiteral("--set"),
                                QStringLiteral("TrackBarP1=-5"), QStringLiteral("--out"), out});
    EXPECT_EQ(fine.exitCode, 0) << fine.err.toStdString();
}

// Regression: "--set PatternBox=N" was taken and ignored; it now chooses the geometry exactly as
// "--geometry N" does.
TEST_F(RenderCliTest, SetPatternBoxChoosesTheGeometryAsGeometryDoes)
{
    // Same source, grid, seed and colours for both runs, so only the way the geometry is chosen
    // differs.
    const QString src = picture("box.png", Picture(160, 120, Rgb{90, 120, 150}));
    const QStringList common = {QStringLiteral("--picture"),   src,
                                QStringLiteral("--grid-size"), QStringLiteral("30"),
                                QStringLiteral("--seed"),      QStringLiteral("5"),
                                QStringLiteral("--set"),       QStringLiteral("PatternColors=1"),
                                QStringLiteral("--info"),      QStringLiteral("--out")};
    // Two codes are tried, each against both ways of choosing it.
    for (const int code : {3, 6}) {
        SCOPED_TRACE(code);
        const CliResult byOption = run(QStringList{QStringLiteral("--geometry"), QString::number(code)} +
                                       common + QStringList{path("option.png")});
        const CliResult byControl =
            run(QStringList{QStringLiteral("--set"), QStringLiteral("PatternBox=%1").arg(code)} + common +
                QStringList{path("control.png")});
        ASSERT_EQ(byOption.exitCode, 0) << byOption.err.toStdString();
        ASSERT_EQ(byControl.exitCode, 0) << byControl.err.toStdString();
        // Only the --set run's info is read, to show the control reached the geometry setting.
        const QJsonObject info = QJsonDocument::fromJson(byControl.out.toUtf8()).object();
        EXPECT_EQ(info[QStringLiteral("GeometryType")].toInt(), code);
        EXPECT_FALSE(bytes(path("option.png")).isEmpty());
        // Equal bytes show that the two ways of choosing the geometry render the same picture.
        EXPECT_EQ(bytes(path("control.png")), bytes(path("option.png")));
    }
}

// Regression: "--picture /dev/zero" (or /dev/urandom, or a named pipe) never ended and grew
// without bound.
TEST_F(RenderCliTest, DevicesAndPipesAsThePictureAreRefused)
{
    const QString pipe = path("pipe.png");
    // Creates a named pipe with no writer; a plain blocking open for reading would wait forever,
    // so the CLI must refuse it rather than hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // /dev/zero and /dev/urandom never reach end of file, and the pipe has no writer, so none may
    // be read as an ordinary picture.
    for (const QString &input : {QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), pipe}) {
        for (const char *option : {"--picture", "--mask"}) {
            const CliResult r = run({QLatin1String(option), input, QStringLiteral("--out"), path("r.png")});
            EXPECT_EQ(r.exitCode, 3) << option << " " << input.toStdString() << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(input)) << r.err.toStdString();
            EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(path("r.png")));
        }
    }
}

// Regression: a truncated picture was rendered with a grey lower part, without a word.
TEST_F(RenderCliTest, DamagedPictureIsRefusedUnlessAccepted)
{
    // A picture full of detail, so cutting its JPEG leaves visibly missing rows; uint8_t wraps, so
    // x = 260 gives a red of 4.
    Picture p(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
    const QByteArray whole = bytes(picture("whole.jpg", p));
    // Keeps the first two thirds of the JPEG bytes, so the header is valid but the data stops
    // early.
    const QString cut = writeBytes("cut.jpg", whole.left(whole.size() * 2 / 3));
    const QString out = path("out.png");

    // All three inputs that take a picture must refuse it, and the message must name the file, say
    // "damaged" and point to --accept-damaged.
    for (const char *option : {"--picture", "--mask", "--glass"}) {
        SCOPED_TRACE(option);
        const CliResult refused = run({QLatin1String(option), cut, QStringLiteral("--out"), out});
        EXPECT_EQ(refused.exitCode, 3) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(cut)) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QLatin1String("damaged"))) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.contains(QLatin1String("--accept-damaged"))) << refused.err.toStdString();
        EXPECT_EQ(refused.err.trimmed().count(QLatin1Char('\n')), 0) << refused.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }

    // With --accept-damaged the same file renders with status 0, but stderr still carries a
    // warning naming it.
    const CliResult accepted = run(
        {QStringLiteral("--picture"), cut, QStringLiteral("--accept-damaged"), QStringLiteral("--out"), out});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.err.contains(QLatin1String("warning"))) << accepted.err.toStdString();
    EXPECT_TRUE(accepted.err.contains(cut)) << accepted.err.toStdString();
    EXPECT_TRUE(QFile::exists(out));
}

// Regression: without --picture, a failure spoke of the program's temporary copy of the built-in
// picture, a file the user never named.
TEST_F(RenderCliTest, DefaultPictureMessagesDoNotNameItsTemporaryCopy)
{
    // The copy cannot be written: the file-size limit stops it (root is not stopped by rights).
    const CliResult r = run({QStringLiteral("--out"), path("d.png")}, QString(), [] {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of the signal
        // ending the child, so the CLI gets to report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit of 1000 bytes on any file the child writes.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("built-in default picture"))) << r.err.toStdString();
    // The message may speak of the built-in picture but must not contain "TrevoglynSource".
    EXPECT_FALSE(r.err.contains(QLatin1String("TrevoglynSource"))) << r.err.toStdString();
    EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
}

// Regression: running out of memory ended the batch renderer with an abort and no word of why.
TEST_F(RenderCliTest, OutOfMemoryEndsWithOneLineAndStatusThree)
{
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer the child would fail from the limit for reasons unrelated to the
    // renderer.
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#endif
    // A0 at the smallest grid needs over 300 MB of address space; 250 MB is not enough (a small mosaic
    // runs in less than 180 MB).
    const CliResult r = run({QStringLiteral("--paper"), QStringLiteral("A0"), QStringLiteral("--grid-size"),
                             QStringLiteral("5"), QStringLiteral("--out"), path("big.jpg")},
                            QString(), [] {
                                // 250u << 20 is 262,144,000 bytes (250 MiB) of address space for
                                // the child.
                                const rlimit limit{250u << 20, 250u << 20};
                                setrlimit(RLIMIT_AS, &limit);
                            });
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    // Either wording is accepted, but the reason must be memory and the exit status 3.
    EXPECT_TRUE(r.err.contains(QLatin1String("not enough memory")) ||
                r.err.contains(QLatin1String("out of memory")))
        << r.err.toStdString();
    EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("big.jpg")));
}

// Regression: a geometry file that is not one (empty, random bytes, no [Geometry] section, a system file)
// made a white picture with status 0.
TEST_F(RenderCliTest, GeometryFilesThatAreNoGeometryFilesAreRefused)
{
    // Fixed, repeatable bytes from 0 to 250, starting 13, 151, …; with no [Geometry] section, as
    // the case below expects.
    QByteArray noise(2048, Qt::Uninitialized);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // A file given to --geometry-file and the phrase its error must contain.
    const struct
    {
        QString file;
        const char *said;
    } cases[] = {
        {writeBytes("empty.geo", ""), "the file is empty"},
        {writeBytes("noise.geo", noise), "no [Geometry] section"},
        {writeBytes("other.geo", "[Settings]\nDensity=20\n"), "no [Geometry] section"},
        {QStringLiteral("/proc/self/status"), "no [Geometry] section"},
    };
    const QString out = path("g.png");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Geometry 14 is chosen together with the file in every case, so only the file content
        // differs between cases.
        const CliResult r = run({QStringLiteral("--geometry"), QStringLiteral("14"),
                                 QStringLiteral("--paper"), QStringLiteral("A5"),
                                 QStringLiteral("--geometry-file"), c.file, QStringLiteral("--out"), out});
        EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
        // The message must begin with this exact prefix followed by the path as given.
        EXPECT_TRUE(
            r.err.startsWith(QLatin1String("trevoglyn-cli: ERROR in reading the geometry file ") + c.file))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Regression: --geometry-file silently beat --set DensBar and the slot values; the command line has the
// last word, as it has over a project.
TEST_F(RenderCliTest, SetOverridesTheGeometryFile)
{
    const QString src = picture("g.png", Picture(160, 120, Rgb{200, 90, 40}));
    // Base geometry file; each case below changes one line of it.
    const QByteArray base = "[Geometry]\nValue1=021512\nValue2=031020\nActive1=1\nFill=1\nDensity=8\n";
    const QString file = writeBytes("base.geo", base);
    // Renders with the given geometry file and --set values and returns the output bytes; a failed
    // run returns empty bytes after its failed EXPECT.
    const auto render = [&](const QString &geometry, const QStringList &sets, const char *name) {
        QStringList args{QStringLiteral("--geometry"),      QStringLiteral("14"),
                         QStringLiteral("--picture"),       src,
                         QStringLiteral("--paper"),         QStringLiteral("A5"),
                         QStringLiteral("--seed"),          QStringLiteral("3"),
                         QStringLiteral("--geometry-file"), geometry};
        for (const QString &set : sets)
            args << QStringLiteral("--set") << set;
        const CliResult r = run(args + QStringList{QStringLiteral("--out"), path(name)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return bytes(path(name));
    };
    const QByteArray plain = render(file, {}, "plain.png");
    const struct
    {
        const char *set;
        // Text in base to replace, and what replaces it.
        QByteArray replace, with; ///< the file that says what the set says
    } cases[] = {
        {"DensBar=20", "Density=8", "Density=20"},
        {"PatBox1=3", "Value1=02", "Value1=03"},
        {"CBPat2=1", "Active1=1", "Active1=1\nActive2=1"},
        {"GeomBox=0", "Fill=1", "Fill=0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        const QByteArray overridden = render(file, {QLatin1String(c.set)}, "set.png");
        const QByteArray inFile =
            render(writeBytes("changed.geo", QByteArray(base).replace(c.replace, c.with)), {}, "file.png");
        EXPECT_FALSE(overridden.isEmpty());
        // Checks that the setting changes the picture at all, so the equality below cannot hold
        // just because both runs ignored it.
        EXPECT_NE(overridden, plain);
        // --set on top of the base file must give the same bytes as a file that already holds that
        // value.
        EXPECT_EQ(overridden, inFile);
    }
}

// Regression: --help listed no controls once each subsystem registered its own.
TEST_F(RenderCliTest, HelpListsTheControlsOfEverySubsystem)
{
    const CliResult r = run({QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0);
    // One control from each group must appear in the help, GlassFX among them.
    for (const char *name : {"PatternBox", "TrackBarP1", "SpinEdit5", "NoRim", "PatternColors", "GlassFX"})
        EXPECT_TRUE(r.out.contains(QLatin1String(name))) << name;
}

} // namespace
} // namespace tg::test
