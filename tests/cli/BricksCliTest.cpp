/*
 * Runs the bricks command-line tool and checks its exit codes, its error text and the files it
 * writes, each test in a fresh temporary folder owned by the BricksCliTest fixture. Bad argument
 * sets must end with exit code 2, name the offending argument and leave no picture behind. One run
 * per kind then checks that the --info JSON, the CSV parts list, the output picture and, for LEGO,
 * the XML order list agree on stones per colour and together cover every cell of the grid. Colour
 * and recipe options must limit the colours used. An unwritable parts list must fail with exit
 * code 3 before any picture is written.
 */
#include "raster/PictureFile.h"
#include "support/CliRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>

namespace tg {
namespace {

using test::CliResult;

class BricksCliTest : public ::testing::Test
{
protected:
    CliResult run(const QStringList &args) { return test::runCli(QStringLiteral("bricks"), args, dir.path()); }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    static QJsonObject json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
    // An unreadable or missing file gives an empty array rather than an error, so a missing output
    // shows up later as a failed line count or an empty parse.
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Removed with everything in it when the fixture is destroyed, so no test sees another's
    // files.
    QTemporaryDir dir;
};

TEST_F(BricksCliTest, WrongRequestsAreUsageErrors)
{
    // Each case pairs an argument list with a fragment that the error output must contain.
    const struct
    {
        QStringList args;
        const char *says;
    } cases[] = {
        {{QStringLiteral("--out"), QStringLiteral("x.png")}, "--kind"},
        {{QStringLiteral("--kind"), QStringLiteral("duplo"), QStringLiteral("--out"), QStringLiteral("x.png")},
         "duplo"},
        {{QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--recipe"), QStringLiteral("18"),
          QStringLiteral("--out"), QStringLiteral("x.png")},
         "--recipe"},
        {{QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--colours"), QStringLiteral("1,Plaid"),
          QStringLiteral("--out"), QStringLiteral("x.png")},
         "Plaid"},
        {{QStringLiteral("--kind"), QStringLiteral("ministeck"), QStringLiteral("--colours"), QStringLiteral("11"),
          QStringLiteral("--out"), QStringLiteral("x.png")},
         "\"11\""},
        {{QStringLiteral("--kind"), QStringLiteral("ministeck"), QStringLiteral("--order-list"),
          QStringLiteral("o.xml"), QStringLiteral("--out"), QStringLiteral("x.png")},
         "LEGO"},
        {{QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--set"), QStringLiteral("HorSize=300"),
          QStringLiteral("--out"), QStringLiteral("x.png")},
         "HorSize"},
        {{QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--geometry"), QStringLiteral("3"),
          QStringLiteral("--out"), QStringLiteral("x.png")},
         "--geometry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        QStringList args = c.args;
        // Relative .png and .xml names are turned into paths inside the temporary folder, so the
        // check for x.png below looks where the tool would have written it.
        for (QString &a : args)
            if (a.endsWith(QLatin1String(".png")) || a.endsWith(QLatin1String(".xml")))
                a = dir.filePath(a);
        const CliResult r = run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        // Even though every case asks for --out, a usage error must stop the tool before it writes
        // the picture.
        EXPECT_FALSE(QFile::exists(path("x.png")));
    }
}

// The picture, --info, the parts list and the order list tell of the same bricks.
TEST_F(BricksCliTest, EveryOutputCountsTheSameBricks)
{
    for (const char *kind : {"lego", "ministeck"}) {
        SCOPED_TRACE(kind);
        const bool lego = QLatin1String(kind) == QLatin1String("lego");
        QStringList args{QStringLiteral("--kind"), QString::fromLatin1(kind), QStringLiteral("--set"),
                         QStringLiteral("HorSize=40"), QStringLiteral("--seed"), QStringLiteral("4"),
                         QStringLiteral("--out"), path("m.png"), QStringLiteral("--parts-list"), path("p.csv"),
                         QStringLiteral("--info")};
        // The order list is asked for only with LEGO, since Ministeck rejects --order-list with a
        // usage error.
        if (lego)
            args << QStringLiteral("--order-list") << path("o.xml");
        const CliResult r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The stud overlay (on by default) leaves no side pictures in the user's temporary folder, which
        // every run shares.
        for (const char *side : {"cstuds~.bmp", "studs~.bmp", "bstuds~.bmp"})
            EXPECT_FALSE(QFile::exists(path("Trevoglyn/") + QLatin1String(side))) << side;
        const QJsonObject info = json(r.out);
        const int W = info[QStringLiteral("BrickColumns")].toInt(), H = info[QStringLiteral("BrickRows")].toInt();
        EXPECT_EQ(W, 40);
        EXPECT_EQ(info[QStringLiteral("UncoveredCells")].toInt(), 0);
        auto picture = raster::readPictureFile(path("m.png"));
        ASSERT_TRUE(picture.isOk());
        EXPECT_EQ(picture->width(), info[QStringLiteral("OutputWidth")].toInt());
        // The picture is the grid scaled by the cell size; with 40 columns and a cell size of 10,
        // the width must be 400 pixels.
        EXPECT_EQ(picture->width(), W * info[QStringLiteral("BrickCellSize")].toInt());

        // Keyed by (stone, colour number), so the info, CSV and XML maps can be compared whole,
        // and any missing or extra entry fails.
        std::map<std::pair<QString, int>, int> fromInfo;
        qint64 cells = 0;
        for (const QJsonValue &v : info[QStringLiteral("Bricks")].toArray()) {
            const QJsonObject b = v.toObject();
            fromInfo[{b[QStringLiteral("stone")].toString(), b[QStringLiteral("colour")].toInt()}] =
                b[QStringLiteral("count")].toInt();
        }
        qint64 colourCells = 0;
        for (const QJsonValue &v : info[QStringLiteral("Colours")].toArray())
            colourCells += v.toObject()[QStringLiteral("cells")].toInt();
        // The per-colour cell counts must add up to the whole grid, so no cell is left out and
        // none is counted twice.
        EXPECT_EQ(colourCells, qint64(W) * H);

        std::map<std::pair<QString, int>, int> fromCsv;
        const QStringList lines = QString::fromUtf8(read(path("p.csv"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.first(), QStringLiteral("colour number,colour name,stone,columns,rows,count,note"));
        int total = 0;
        // This range leaves out the header line and the final total line.
        for (const QString &line : lines.mid(1, lines.size() - 2)) {
            const QStringList f = line.split(QLatin1Char(','));
            ASSERT_EQ(f.size(), 7) << line.toStdString();
            fromCsv[{f[2], f[0].toInt()}] = f[5].toInt();
            total += f[5].toInt();
            // An L-shape covers three cells and a rectangle covers columns × rows; for example, 5
            // stones of 2 × 4 add 40 cells.
            cells += qint64(f[5].toInt()) * (f[2] == QLatin1String("L-shape") ? 3 : f[3].toInt() * f[4].toInt());
        }
        // The total row leaves every field empty except the count, including the note field.
        EXPECT_EQ(lines.last(), QStringLiteral("total,,,,,%1,").arg(total));
        EXPECT_EQ(fromCsv, fromInfo);
        EXPECT_EQ(cells, qint64(W) * H);

        if (lego) {
            std::map<std::pair<QString, int>, int> fromXml;
            QXmlStreamReader xml(read(path("o.xml")));
            QString id;
            int colour = 0;
            // ITEMID and COLOR are remembered as they are read, and each MINQTY is filed under the
            // latest pair. This relies on both appearing before MINQTY within every item.
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == QLatin1String("ITEMID"))
                    id = xml.readElementText();
                else if (xml.name() == QLatin1String("COLOR"))
                    colour = xml.readElementText().toInt();
                else if (xml.name() == QLatin1String("MINQTY"))
                    fromXml[{id, colour}] = xml.readElementText().toInt();
                else if (xml.name() == QLatin1String("ITEMTYPE")) {
                    // Every item must have the item type P.
                    EXPECT_EQ(xml.readElementText(), QStringLiteral("P"));
                }
            }
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            // The order list's item ids must match the stone names in --info, with the same colour
            // numbers and counts.
            EXPECT_EQ(fromXml, fromInfo);
        }
    }
}

TEST_F(BricksCliTest, ColoursAndRecipesChooseWhatIsUsed)
{
    // Only black and white, by number and by name.
    CliResult r = run({QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--colours"),
                       QStringLiteral("1, black"), QStringLiteral("--set"), QStringLiteral("HorSize=30"),
                       QStringLiteral("--out"), path("bw.png"), QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList names;
    for (const QJsonValue &v : json(r.out)[QStringLiteral("Colours")].toArray())
        names << v.toObject()[QStringLiteral("name")].toString();
    names.sort();
    // The number 1 and the name "black" between them must give exactly these two colours. The
    // space after the comma and the lower-case name are both accepted.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Black"), QStringLiteral("White")}));

    // Recipe 7 (shades of grey) keeps to its six colours.
    r = run({QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--recipe"), QStringLiteral("7"),
             QStringLiteral("--set"), QStringLiteral("HorSize=30"), QStringLiteral("--out"), path("grey.png"),
             QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList greys{QStringLiteral("White"), QStringLiteral("Black"), QStringLiteral("Light Gray"),
                            QStringLiteral("Dark Bluish Gray"), QStringLiteral("Pearl Light Gray"),
                            QStringLiteral("Light Bluish Gray")};
    for (const QJsonValue &v : json(r.out)[QStringLiteral("Colours")].toArray())
        EXPECT_TRUE(greys.contains(v.toObject()[QStringLiteral("name")].toString()));

    // No colour at all: said on stderr, and every cell takes the first colour.
    r = run({QStringLiteral("--kind"), QStringLiteral("ministeck"), QStringLiteral("--colours"), QStringLiteral(""),
             QStringLiteral("--set"), QStringLiteral("HorSize=30"), QStringLiteral("--out"), path("none.png"),
             QStringLiteral("--info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("no colour"))) << r.err.toStdString();
    // An empty --colours list is not an error: the run succeeds with exit code 0, warns on stderr
    // and falls back to a single colour.
    const QJsonArray only = json(r.out)[QStringLiteral("Colours")].toArray();
    ASSERT_EQ(only.size(), 1);
    EXPECT_EQ(only[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Light Gray"));
}

TEST_F(BricksCliTest, UnwritableOutputsAreInputErrors)
{
    // The parts list is asked for in a folder that does not exist, while the picture's own path is
    // writable.
    const CliResult r = run({QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--out"),
                             path("m.png"), QStringLiteral("--parts-list"), path("missing/p.csv")});
    // Exit code 3, not the usage error 2: the arguments are valid, and only the output path fails.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QLatin1String("missing"))) << r.err.toStdString();
    // The picture is not written either, so the unwritable parts list path is detected before
    // anything is written.
    EXPECT_FALSE(QFile::exists(path("m.png")));
}

} // namespace
} // namespace tg
