// The mosaic as shapes, checked from the outside: another program draws the SVG, and what it draws must
// cover the picture without a gap at any scale, agree with our own raster result and name the same cells
// as the cell table.
#include "raster/PictureFile.h"
#include "support/CliRun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdlib>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace tg {
namespace {

using raster::Picture;

// A quarter of the size, each pixel the mean of its 4 x 4 block, so that borders drawn a little
// differently by two programs average out.
Picture boxQuarter(const Picture &p)
{
    // Integer division drops up to three trailing columns and rows. For example, a 1749-pixel-wide
    // picture gives 437 output pixels, which cover source columns 0 to 1747, so the last column is
    // never read.
    Picture out(p.width() / 4, p.height() / 4);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // Sixteen channel values of at most 255 sum to at most 4080, well within an int.
            int sum[3] = {0, 0, 0};
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    const raster::Rgb c = p.pixel(4 * x + i, 4 * y + j);
                    sum[0] += c.r;
                    sum[1] += c.g;
                    sum[2] += c.b;
                }
            // Dividing by 16 truncates rather than rounds, so a block whose mean is 127.9 becomes
            // 127.
            out.setPixel(x, y, raster::Rgb{uint8_t(sum[0] / 16), uint8_t(sum[1] / 16), uint8_t(sum[2] / 16)});
        }
    return out;
}

// Counts pixels exactly equal to the background that drawn() paints, so every spot the SVG leaves
// unpainted is counted. A shape filled with exactly #ff00ff would count too.
int magentaPixels(const Picture &p)
{
    int n = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            n += p.pixel(x, y) == raster::Rgb{255, 0, 255};
    return n;
}

// Each test gets a fresh temporary folder, removed with the fixture, and the rsvg-convert found on
// the search path.
class VectorCliTest : public ::testing::Test
{
protected:
    // All outputs of one test share this folder, so each case of a loop overwrites the previous
    // case's files of the same name.
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray bytes(const QString &file) const
    {
        QFile f(file);
        // A file that cannot be opened reads as empty bytes, so the failure shows up later as an
        // empty table or unparsable XML rather than here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // rsvg-convert over magenta at the given zoom; the picture it drew.
    Result<Picture> drawn(const QString &svg, int zoom)
    {
        // The zoom is in the name, so the zoom 1 and zoom 4 drawings of one SVG get separate
        // files.
        const QString png = path(QStringLiteral("drawn%1.png").arg(zoom));
        QProcess convert;
        // The magenta background shows through wherever the SVG paints nothing. -z scales the
        // output, so zoom 4 gives four times the width and height.
        convert.start(rsvg, {QStringLiteral("--background-color=#ff00ff"), QStringLiteral("-z"), QString::number(zoom),
                             QStringLiteral("-o"), png, svg});
        // A run that is still going after two minutes, or that exits non-zero, yields an error
        // carrying its stderr. The PNG is only read after success.
        if (!convert.waitForFinished(120000) || convert.exitCode() != 0)
            return Status::error(QString::fromLocal8Bit(convert.readAllStandardError()));
        return raster::readPictureFile(png);
    }

    QTemporaryDir dir;
    // Empty when the program is not on the search path; the first test skips in that case.
    QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
};

// For each geometry, one render run writes a raster PNG, an SVG and a cell table from the same
// seed. The SVG, drawn by rsvg-convert, must match the raster's size, leave no background showing
// at zoom 1 or 4, and agree with the table.
TEST_F(VectorCliTest, EveryGeometryCoversThePictureAndAgreesWithTheRaster)
{
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is not installed";
    // A macro set at build time, naming the folder that holds the example strokes and geometry
    // files.
    const QString examples = QStringLiteral(TREVOGLYN_EXAMPLES_DIR);
    // Some codes appear twice with different settings. Codes 9 to 11 need a strokes file and code
    // 14 needs a geometry file.
    const struct
    {
        int code;
        QStringList extra;
    } cases[] = {
        {0, {}},
        {0, {QStringLiteral("--set"), QStringLiteral("GridShow=1")}},
        {1, {}},
        {2, {}},
        {3, {}},
        {4, {}},
        {5, {}},
        {6, {}},
        {7, {}},
        {8, {}},
        {9, {QStringLiteral("--strokes"), examples + QStringLiteral("/kaleidoscope.txt")}},
        {10, {QStringLiteral("--strokes"), examples + QStringLiteral("/free.txt")}},
        {11, {QStringLiteral("--strokes"), examples + QStringLiteral("/manual.txt")}},
        {12, {}},
        {13, {}},
        {13, {QStringLiteral("--set"), QStringLiteral("RotBar=45"), QStringLiteral("--set"), QStringLiteral("CBTrim=1")}},
        {14, {QStringLiteral("--geometry-file"), examples + QStringLiteral("/generator.geo")}},
    };
    for (const auto &c : cases) {
        // Every case runs inside one test, so the trace tags each failure with its code and extra
        // arguments.
        SCOPED_TRACE(testing::Message() << "code " << c.code << " " << c.extra.join(QLatin1Char(' ')).toStdString());
        // One run writes all three outputs, and the fixed seed and paper keep cases repeatable.
        const test::CliResult r = test::runCli(
            QStringLiteral("render"),
            QStringList{QStringLiteral("--geometry"), QString::number(c.code), QStringLiteral("--paper"), QStringLiteral("A5"),
                        QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--out"), path(QStringLiteral("r.png")),
                        QStringLiteral("--vector"), path(QStringLiteral("v.svg")), QStringLiteral("--cells"),
                        path(QStringLiteral("c.csv"))} +
                c.extra,
            dir.path());
        // An ASSERT failure ends the whole test, so the remaining cases do not run.
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        auto raster = raster::readPictureFile(path(QStringLiteral("r.png")));
        auto svg = drawn(path(QStringLiteral("v.svg")), 1);
        ASSERT_TRUE(raster.isOk() && svg.isOk()) << svg.message().toStdString();
        // At zoom 1 the SVG must draw at exactly the raster's pixel size, or the blockwise
        // comparison below would be meaningless.
        ASSERT_EQ(svg->width(), raster->width());
        ASSERT_EQ(svg->height(), raster->height());
        EXPECT_EQ(magentaPixels(*svg), 0);
        // Both pictures are compared at quarter size, so differences in how the two programs
        // antialias borders blend into the block means.
        const Picture a = boxQuarter(*raster), b = boxQuarter(*svg);
        int close = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const raster::Rgb p = a.pixel(x, y), q = b.pixel(x, y);
                // A block counts as close when every channel differs by at most 8.
                close += std::abs(p.r - q.r) <= 8 && std::abs(p.g - q.g) <= 8 && std::abs(p.b - q.b) <= 8;
            }
        // For a 437 x 309 quarter picture, 0.98 × 135033 = 132332.34, so at least 132333 blocks
        // must be close.
        EXPECT_GE(close, 0.98 * a.width() * a.height());
        // Drawn again at four times the size, where coverage must still hold.
        auto big = drawn(path(QStringLiteral("v.svg")), 4);
        ASSERT_TRUE(big.isOk()) << big.message().toStdString();
        EXPECT_EQ(magentaPixels(*big), 0);

        // The table's cells are the SVG's paths, id for id and colour for colour (the spheres are circles,
        // the broken glass's pieces pictures in groups of their cell's id).
        std::map<QString, QString> paths;
        // Counts circle elements that carry an id, for the check on codes 6 and 7.
        int circles = 0;
        // The map is keyed by id. A repeated id keeps only the last fill seen, and the map's size
        // counts distinct ids.
        QXmlStreamReader xml(bytes(path(QStringLiteral("v.svg"))));
        while (!xml.atEnd()) {
            xml.readNext();
            // Elements without an id are neither counted nor mapped.
            if (!xml.isStartElement() || !xml.attributes().hasAttribute(QLatin1String("id")))
                continue;
            circles += xml.name() == QLatin1String("circle");
            // For code 13 the groups are recorded as well. A group's fill may be absent, which
            // reads as an empty string, so fills are not compared for code 13 below.
            if (xml.name() == QLatin1String("path") || xml.name() == QLatin1String("circle") ||
                (c.code == 13 && xml.name() == QLatin1String("g")))
                paths[xml.attributes().value(QLatin1String("id")).toString()] =
                    xml.attributes().value(QLatin1String("fill")).toString();
        }
        if (c.code == 6 || c.code == 7)
            EXPECT_GT(circles, 0);
        // Checked after the loop because the reader reaches atEnd as soon as it hits an error.
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // Empty parts are dropped, so a trailing newline adds no row.
        const QStringList rows = QString::fromLatin1(bytes(path(QStringLiteral("c.csv")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The header and at least one cell.
        ASSERT_GT(rows.size(), 1);
        EXPECT_EQ(rows[0], QStringLiteral("id,colour,area,centre_x,centre_y,left,top,right,bottom"));
        qint64 area = 0;
        for (qsizetype k = 1; k < rows.size(); ++k) {
            // A plain comma split, so any field containing a comma would give more than 9 fields
            // and fail.
            const QStringList f = rows[k].split(QLatin1Char(','));
            ASSERT_EQ(f.size(), 9) << rows[k].toStdString();
            // Every table id must name an SVG shape.
            ASSERT_TRUE(paths.count(f[0])) << f[0].toStdString();
            if (c.code != 13)
                EXPECT_EQ(paths[f[0]], f[1]);
            // The area column is summed as a 64-bit integer. A field that is not a number adds 0.
            area += f[2].toLongLong();
        }
        // Ids beginning with "lines", and the id "grid", are drawn shapes that belong to no cell,
        // as in the GridShow=1 case.
        const auto lines = std::count_if(paths.begin(), paths.end(), [](const auto &p) {
            return p.first.startsWith(QLatin1String("lines")) || p.first == QLatin1String("grid");
        });
        // Every row's id was found above, so equal counts also mean the SVG has no cell shape
        // outside the table, provided the table's ids are distinct.
        EXPECT_EQ(qsizetype(paths.size()) - lines, rows.size() - 1);
        // The cells cover the picture but for the shapes of no cell.
        EXPECT_LE(area, qint64(raster->width()) * raster->height());
        // If the cells fall short of the picture's area, something else must fill the rest, so at
        // least one line or grid shape must exist. Code 13 is exempt.
        if (c.code != 13 && area < qint64(raster->width()) * raster->height())
            EXPECT_GT(lines, 0);
    }
}

} // namespace
} // namespace tg

namespace tg {
namespace {

// Renders the default mosaic straight to PDF on A5, has qpdf check the file's structure, then has
// pdftoppm draw its page to check the page size.
TEST_F(VectorCliTest, ThePdfIsWellFormedAndDrawsThePageOfThePaper)
{
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (qpdf.isEmpty() || pdftoppm.isEmpty())
        GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    const test::CliResult r =
        test::runCli(QStringLiteral("render"),
                     {QStringLiteral("--paper"), QStringLiteral("A5"), QStringLiteral("--vector"), path(QStringLiteral("v.pdf"))},
                     dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QProcess check;
    // qpdf --check reports structural problems and exits non-zero on them.
    check.start(qpdf, {QStringLiteral("--check"), path(QStringLiteral("v.pdf"))});
    ASSERT_TRUE(check.waitForFinished(60000));
    // qpdf writes its findings to stdout, so stdout is what gets shown.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    QProcess draw;
    // At 20 dpi, and with -singlefile, pdftoppm writes page.png without a page-number suffix, from
    // the first page.
    draw.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                          path(QStringLiteral("v.pdf")), path(QStringLiteral("page"))});
    ASSERT_TRUE(draw.waitForFinished(60000));
    ASSERT_EQ(draw.exitCode(), 0) << draw.readAllStandardError().toStdString();
    auto page = raster::readPictureFile(path(QStringLiteral("page.png")));
    ASSERT_TRUE(page.isOk()) << page.message().toStdString();
    // A5 turned to the landscape mosaic: 210 x 148 mm at 20 pixels an inch.
    EXPECT_NEAR(page->width(), 210 / 25.4 * 20, 2);
    EXPECT_NEAR(page->height(), 148 / 25.4 * 20, 2);
}

// pdftotext's text of the pages (form feed between them), or nothing.
QString pdfText(const QString &pdf)
{
    // Empty both when the program is missing and when it fails, and callers skip on empty.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        return {};
    QProcess run;
    // "-" sends the text to stdout. -layout keeps each printed line's words together, which the
    // patterns below rely on.
    run.start(pdftotext, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!run.waitForFinished(120000) || run.exitCode() != 0)
        return {};
    return QString::fromUtf8(run.readAllStandardOutput());
}

// For each palette, render writes a PDF tile chart, the cell table with a tile column, and JSON
// info. The tile counts from the table, the info and the cover page must agree, and the page
// headers and tile ranges must cover the mosaic.
TEST_F(VectorCliTest, TheTileChartCountsTheCellsOfEachTileAndCoversTheMosaicWithPages)
{
    QFile list(path(QStringLiteral("tiles.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // A list of five named colours, matching the case below that allows at most 5.
    list.write("; a supplier's glass tiles\nNight,#1a1410\nRust,#a0461e\nSand,#d2aa82\nMilk,#f5f0e6\nSky,#3c78c8\n");
    list.close();
    const struct
    {
        QStringList args;
        int colours; // at most
    } cases[] = {
        {{QStringLiteral("--tile-palette"), QStringLiteral("8")}, 8},
        {{QStringLiteral("--tile-palette"), path(QStringLiteral("tiles.txt")), QStringLiteral("--tile-size"), QStringLiteral("6"),
          QStringLiteral("--chart-paper"), QStringLiteral("a5")},
         5},
        {{QStringLiteral("--geometry"), QStringLiteral("12"), QStringLiteral("--tile-palette"), QStringLiteral("12")}, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const test::CliResult r = test::runCli(
            QStringLiteral("render"),
            QStringList{QStringLiteral("--paper"), QStringLiteral("A5"), QStringLiteral("--tile-chart"), path(QStringLiteral("t.pdf")),
                        QStringLiteral("--cells"), path(QStringLiteral("c.csv")), QStringLiteral("--info")} +
                c.args,
            dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // --info prints JSON on stdout. Any missing key reads as 0, which fails the page check.
        const QJsonObject chart = QJsonDocument::fromJson(r.out.toUtf8()).object().value(QStringLiteral("TileChart")).toObject();
        const int pages = chart.value(QStringLiteral("Pages")).toInt();
        // A cover page plus at least one page of the mosaic.
        ASSERT_GE(pages, 2);

        // The table's tile column, counted.
        std::map<int, qint64> fromTable;
        const QStringList rows = QString::fromLatin1(bytes(path(QStringLiteral("c.csv")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // With a tile chart the table gains a tenth column holding each cell's tile number.
        ASSERT_EQ(rows[0], QStringLiteral("id,colour,area,centre_x,centre_y,left,top,right,bottom,tile"));
        for (qsizetype k = 1; k < rows.size(); ++k)
            ++fromTable[rows[k].section(QLatin1Char(','), 9, 9).toInt()];
        EXPECT_EQ(chart.value(QStringLiteral("Tiles")).toInteger(), rows.size() - 1);
        // The chart may use fewer tiles than the palette offers, but never more.
        EXPECT_LE(int(fromTable.size()), c.colours);
        EXPECT_EQ(int(fromTable.size()), chart.value(QStringLiteral("Colours")).toInt());

        const QString text = pdfText(path(QStringLiteral("t.pdf")));
        // Skipping inside the loop ends the whole test, so later cases go unchecked.
        if (text.isEmpty())
            GTEST_SKIP() << "pdftotext is not installed";
        // pdftotext ends each page with a form feed, and SkipEmptyParts drops the empty piece
        // after the last one.
        const QStringList pageTexts = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(pageTexts.size(), pages);
        for (int p = 0; p < pages; ++p)
            EXPECT_TRUE(pageTexts[p].contains(QStringLiteral("Page %1 of %2").arg(p + 1).arg(pages))) << p;
        // The pages cut the mosaic along whole tiles: the last page ends at the last column and row.
        const QRegularExpression part(QStringLiteral("part (\\d+) of (\\d+).*tile columns (\\d+)-(\\d+), rows (\\d+)-(\\d+)"));
        int columnsSeen = 0, rowsSeen = 0;
        // Page 0 is the cover. Pages 1 to N-1 are parts numbered 1 to N-1, so there are pages - 1
        // parts.
        for (int p = 1; p < pages; ++p) {
            const QRegularExpressionMatch m = part.match(pageTexts[p]);
            ASSERT_TRUE(m.hasMatch()) << pageTexts[p].left(300).toStdString();
            EXPECT_EQ(m.captured(1).toInt(), p);
            EXPECT_EQ(m.captured(2).toInt(), pages - 1);
            // The largest last column and last row across all parts show where the mosaic ends.
            columnsSeen = std::max(columnsSeen, m.captured(4).toInt());
            rowsSeen = std::max(rowsSeen, m.captured(6).toInt());
        }
        const QRegularExpression size(QStringLiteral("Size: (\\d+) x (\\d+) tiles"));
        const QRegularExpressionMatch sized = size.match(pageTexts[0]);
        ASSERT_TRUE(sized.hasMatch());
        // The last column and row seen must be within one of the size printed on the cover.
        EXPECT_NEAR(columnsSeen, sized.captured(1).toInt(), 1);
        EXPECT_NEAR(rowsSeen, sized.captured(2).toInt(), 1);

        // The first page of the mosaic is filled with the tiles' colours, not left white.
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (!pdftoppm.isEmpty()) {
            QProcess draw;
            // -f 2 -l 2 draws only the second page, the first part of the mosaic.
            draw.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), QStringLiteral("-f"),
                                  QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-singlefile"),
                                  path(QStringLiteral("t.pdf")), path(QStringLiteral("page"))});
            ASSERT_TRUE(draw.waitForFinished(60000));
            auto page = raster::readPictureFile(path(QStringLiteral("page.png")));
            ASSERT_TRUE(page.isOk()) << page.message().toStdString();
            int coloured = 0;
            for (int y = 0; y < page->height(); ++y)
                for (int x = 0; x < page->width(); ++x) {
                    const raster::Rgb p = page->pixel(x, y);
                    // A pixel counts as coloured when some two channels differ by more than 24.
                    // White, black and grey have equal channels, so they never count.
                    coloured += std::max({std::abs(p.r - p.g), std::abs(p.g - p.b), std::abs(p.r - p.b)}) > 24;
                }
            // For example, a 165 x 117 page has 19305 pixels, so it needs at least 3862 coloured
            // ones.
            EXPECT_GT(coloured, page->width() * page->height() / 5);
        }

        // The cover's count of each tile is the table's.
        const QRegularExpression entry(QStringLiteral("(?:^|\\s)(\\d+)\\s+(?:[A-Z][a-z]+ )?#[0-9a-f]{6}\\s+(\\d+)(?=\\s|$)"));
        std::map<int, qint64> fromCover;
        for (auto it = entry.globalMatch(pageTexts[0]); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // If a tile number appears twice, the last count wins.
            fromCover[m.captured(1).toInt()] = m.captured(2).toLongLong();
        }
        // Map equality compares both the tile numbers and their counts.
        EXPECT_EQ(fromCover, fromTable);
    }
}

// Each refused command must exit with 2, name the problem on stderr, and write no file. A
// malformed tile list is a different failure, exiting 3 instead.
TEST_F(VectorCliTest, ShapesThatCannotBeMadeAreUsageErrors)
{
    const struct
    {
        QString command;
        QStringList args;
        const char *message;
    } cases[] = {
        {QStringLiteral("render"), {QStringLiteral("--vector"), QStringLiteral("v.png")}, "must end in .svg or .pdf"},
        {QStringLiteral("bricks"), {QStringLiteral("--kind"), QStringLiteral("lego"), QStringLiteral("--out"), QStringLiteral("b.png"), QStringLiteral("--vector"), QStringLiteral("v.svg")}, "go with 'trevoglyn-cli render'"},
        {QStringLiteral("render"), {QStringLiteral("--paper"), QStringLiteral("A5")}, "--out FILE is required"},
        {QStringLiteral("render"), {QStringLiteral("--tile-chart"), QStringLiteral("t.svg")}, "must end in .pdf"},
        {QStringLiteral("render"), {QStringLiteral("--tile-chart"), QStringLiteral("t.pdf"), QStringLiteral("--tile-palette"), QStringLiteral("65")}, "not from 2 to 64"},
        {QStringLiteral("render"), {QStringLiteral("--tile-chart"), QStringLiteral("t.pdf"), QStringLiteral("--tile-size"), QStringLiteral("nan")}, "from 1 to 100"},
        {QStringLiteral("render"), {QStringLiteral("--tile-chart"), QStringLiteral("t.pdf"), QStringLiteral("--chart-paper"), QStringLiteral("B4")}, "unknown paper"},
        {QStringLiteral("render"), {QStringLiteral("--out"), QStringLiteral("r.png"), QStringLiteral("--tile-size"), QStringLiteral("5")}, "--tile-size goes with --tile-chart"},
        {QStringLiteral("render"), {QStringLiteral("--geometry"), QStringLiteral("13"), QStringLiteral("--tile-chart"), QStringLiteral("t.pdf")}, "picture pieces"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const test::CliResult r = test::runCli(c.command, c.args, dir.path());
        // Exit code 2 marks usage errors. Only a part of the message is matched.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
    }
    // None of the refused commands may have written its vector or chart output.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("v.svg"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t.pdf"))));

    // A tile list that is not one is refused, naming its line, and no chart is written.
    QFile list(path(QStringLiteral("bad.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The second line has no comma and no colour.
    list.write("Night,#1a1410\nRust is red\n");
    list.close();
    const test::CliResult r = test::runCli(
        QStringLiteral("render"),
        {QStringLiteral("--paper"), QStringLiteral("A5"), QStringLiteral("--tile-chart"), path(QStringLiteral("t.pdf")),
         QStringLiteral("--tile-palette"), path(QStringLiteral("bad.txt"))},
        dir.path());
    // A bad tile list gives exit code 3, not the usage code 2.
    EXPECT_EQ(r.exitCode, 3);
    // The message names both the file and the offending line.
    EXPECT_TRUE(r.err.contains(QStringLiteral("bad.txt, line 2"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("t.pdf"))));
}

} // namespace
} // namespace tg
