#include "core/CoreSession.h"
#include "raster/PictureFile.h"
#include "support/MetafileFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;

struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

class RenderCliTest : public ::testing::Test
{
protected:
    CliResult run(const QStringList &args, const QString &threads = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), dir.path());
        if (!threads.isEmpty())
            env.insert(QStringLiteral("TREVOGLYN_THREADS"), threads);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TREVOGLYN_CLI), QStringList{QStringLiteral("render")} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString picture(const char *name, const Picture &p)
    {
        const QString file = path(name);
        EXPECT_TRUE(raster::writePictureFile(file, p).isOk());
        return file;
    }

    QTemporaryDir dir;
};

TEST_F(RenderCliTest, InfoReportsTheFactsOfTheRun)
{
    const QString src = picture("wide.png", Picture(1200, 900, Rgb{40, 80, 120}));
    const CliResult r =
        run({QStringLiteral("--picture"), src, QStringLiteral("--paper"), QStringLiteral("A5"),
             QStringLiteral("--grid-size"), QStringLiteral("30"), QStringLiteral("--set"),
             QStringLiteral("NoRim=0"), QStringLiteral("--out"), path("out.png"), QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(info[QStringLiteral("GridCols")].toInt(), 37);
    EXPECT_EQ(info[QStringLiteral("GridRows")].toInt(), 28);
    EXPECT_EQ(info[QStringLiteral("CanvasWidth")].toInt(), 1140);
    EXPECT_EQ(info[QStringLiteral("CropRect")].toVariant().toList(), (QVariantList{0, 139, 1140, 1002}));
    EXPECT_EQ(info[QStringLiteral("ResultWidth")].toInt(), 1139);
    EXPECT_EQ(info[QStringLiteral("ResultHeight")].toInt(), 862);
    EXPECT_EQ(info[QStringLiteral("RimWidth")].toInt(), 0);
    EXPECT_EQ(info[QStringLiteral("CellListTop")].toInt(), 37 * 37);
    EXPECT_TRUE(info.contains(QStringLiteral("ElapsedMs")));
    EXPECT_TRUE(info.contains(QStringLiteral("SizeText")));
    auto out = raster::readPictureFile(path("out.png"));
    ASSERT_TRUE(out.isOk());
    EXPECT_EQ(out->width(), 1139);
    EXPECT_EQ(out->pixel(500, 400), (Rgb{40, 80, 120}));
}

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
        EXPECT_EQ(out->width(), info[QStringLiteral("ResultWidth")].toInt());
    }
}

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
    EXPECT_EQ(info[QStringLiteral("SourceHeight")].toInt(), 526);
}

TEST_F(RenderCliTest, SameSeedSamePictureWhateverTheThreadCount)
{
    auto bytes = [this](const char *name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QStringList common = {
        QStringLiteral("--seed"),          QStringLiteral("7"),           QStringLiteral("--set"),
        QStringLiteral("PatternColors=1"), QStringLiteral("--set"),       QStringLiteral("Blending=1"),
        QStringLiteral("--set"),           QStringLiteral("AutoAlias=1"), QStringLiteral("--out")};
    ASSERT_EQ(run(common + QStringList{path("one.png")}, QStringLiteral("1")).exitCode, 0);
    ASSERT_EQ(run(common + QStringList{path("three.png")}, QStringLiteral("3")).exitCode, 0);
    ASSERT_EQ(run(common + QStringList{path("again.png")}, QStringLiteral("2")).exitCode, 0);
    EXPECT_FALSE(bytes("one.png").isEmpty());
    EXPECT_EQ(bytes("one.png"), bytes("three.png"));
    EXPECT_EQ(bytes("one.png"), bytes("again.png"));
}

// Every geometry with all its sliders at one end of their ranges, through the batch renderer:
// a picture or the documented empty canvas, never a crash or a hang.
TEST_F(RenderCliTest, SliderRangeEndsOfEveryGeometryGiveAResult)
{
    struct Range
    {
        int minimum, maximum;
    };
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
                args << QStringLiteral("--set")
                     << QStringLiteral("TrackBarP%1=%2").arg(k + 1).arg(high ? r.maximum : r.minimum);
            }
            const CliResult r = run(args);
            EXPECT_EQ(r.exitCode, 0) << "code " << code << (high ? " high: " : " low: ")
                                     << r.err.toStdString();
            const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
            EXPECT_GT(info[QStringLiteral("ResultWidth")].toInt(), 0) << "code " << code;
        }
    }
}

TEST_F(RenderCliTest, UsageErrorsExitWithTwo)
{
    const QString out = path("never.png");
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
        EXPECT_FALSE(QFile::exists(out));
    }
}

// The help once listed no control at all: it walked an empty model instead of the tables.
TEST_F(RenderCliTest, HelpListsEverySettableControlOnOneLineWithItsHint)
{
    const CliResult r = run({QStringLiteral("--help")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    const session::ControlModel model(core::allControls());
    int listed = 0;
    for (const session::Control *c : model.all()) {
        const bool settable =
            c->kind == session::ControlKind::TrackBar || c->kind == session::ControlKind::SpinEdit ||
            c->kind == session::ControlKind::CheckBox || c->kind == session::ControlKind::ComboBox ||
            c->kind == session::ControlKind::Edit;
        const QString lead = QStringLiteral("  ") + c->name + QLatin1Char(' ');
        const QStringList own = lines.filter(lead);
        if (!settable) {
            EXPECT_TRUE(own.isEmpty()) << c->name.toStdString() << " cannot be set but is listed";
            continue;
        }
        ASSERT_EQ(own.size(), 1) << c->name.toStdString();
        EXPECT_TRUE(own.first().startsWith(lead)) << own.first().toStdString();
        EXPECT_TRUE(own.first().endsWith(c->hint)) << own.first().toStdString();
        ++listed;
    }
    EXPECT_GT(listed, 0);
    // Captions read as the window shows them at its defaults.
    EXPECT_TRUE(
        lines.filter(QStringLiteral("  NoRim ")).value(0).contains(QStringLiteral("\"White rim: 4\"")));
    EXPECT_TRUE(lines.filter(QStringLiteral("  SpinEdit5 ")).value(0).contains(QStringLiteral("5..100 ")));
}

TEST_F(RenderCliTest, InputErrorsExitWithThreeAndWriteNothing)
{
    QFile truncated(path("truncated.png"));
    {
        const QString good = picture("good.png", Picture(64, 32, Rgb{1, 2, 3}));
        QFile g(good);
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        const QByteArray bytes = g.readAll();
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        truncated.write(bytes.left(bytes.size() / 2));
        truncated.close();
    }
    QFile text(path("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some words, not a picture");
    text.close();

    const QString out = path("result.png");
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
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

TEST_F(RenderCliTest, HugeHeaderIsRefusedBeforeDecoding)
{
    // A BMP header that claims 60000 x 60000 pixels and carries no pixel data.
    QByteArray bmp(54, '\0');
    auto put32 = [&bmp](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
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
    EXPECT_TRUE(r.err.contains(QStringLiteral("too large"))) << r.err.toStdString();
}

TEST_F(RenderCliTest, TextPatternAndGeometryNotYetAvailable)
{
    const CliResult text =
        run({QStringLiteral("--text"), QStringLiteral("Ab"), QStringLiteral("--set"),
             QStringLiteral("NoRim=0"), QStringLiteral("--out"), path("t.png"), QStringLiteral("--info")});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(text.out.toUtf8()).object();
    EXPECT_GT(info[QStringLiteral("SourceWidth")].toInt(), 100);

    const CliResult smart = run(
        {QStringLiteral("--geometry"), QStringLiteral("Smart grid"), QStringLiteral("--out"), path("s.png")});
    EXPECT_EQ(smart.exitCode, 3);
    EXPECT_TRUE(smart.err.contains(QStringLiteral("not available"))) << smart.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("s.png")));
}

TEST_F(RenderCliTest, MetafilesMakeMosaicsAndDamagedOnesExitWithThree)
{
    const Rgb red{255, 0, 0};
    {
        // Left half red, right half white.
        EmfBuilder emf(path("drawing.emf"), 200, 120);
        emf.brush(red).nullPen().add(U_EMRRECTANGLE_set(rectl(0, 0, 100, 120)));
        emf.finish();
        WmfBuilder wmf(path("drawing.wmf"), 200, 120);
        wmf.brush(red).nullPen().add(U_WMRRECTANGLE_set(U_RECT16{0, 0, 100, 120}));
        const QByteArray bytes = wmf.finish();
        QFile broken(path("broken.wmf"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(bytes.left(bytes.size() - 10));
    }
    auto reddish = [](const Picture &p) {
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                if (const Rgb c = p.pixel(x, y); c.r > 200 && c.g < 60 && c.b < 60)
                    return true;
        return false;
    };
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
        if (QLatin1String(c.option) == QLatin1String("--picture")) {
            EXPECT_TRUE(reddish(out.value())) << "the mosaic takes its colours from the metafile";
        }
    }

    for (const char *option : {"--picture", "--mask"}) {
        const CliResult r =
            run({QLatin1String(option), path("broken.wmf"), QStringLiteral("--out"), path("b.png")});
        EXPECT_EQ(r.exitCode, 3) << option;
        EXPECT_TRUE(r.err.contains(path("broken.wmf"))) << r.err.toStdString();
        EXPECT_EQ(r.err.trimmed().count(QLatin1Char('\n')), 0) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("b.png")));
    }
}

} // namespace
} // namespace tg::test
