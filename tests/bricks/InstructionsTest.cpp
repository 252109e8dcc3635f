#include "bricks/Bricks.h"
#include "core/CoreSession.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace tg::bricks {
namespace {

using raster::Picture;
using raster::Rgb;

// A picture with flat areas (large bricks, L-shapes), a colour ramp and small stripes (many colours).
Picture testPicture()
{
    const int w = 240, h = 170;
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c;
            if (y < h / 2 && x < w / 3)
                c = {20, 20, 20};
            else if (y < h / 2 && x < 2 * w / 3)
                c = {200, 40, 40};
            else if (y < h / 2)
                c = {uint8_t(x), uint8_t(255 - x), uint8_t(y * 2)};
            else if ((x / 12 + y / 9) % 3 == 0)
                c = {240, 240, 230};
            else
                c = {uint8_t(x), uint8_t(y), uint8_t((x + y) / 2)};
            p.setPixel(x, y, c);
        }
    return p;
}

int pageCount(const QByteArray &pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
    return int(QString::fromLatin1(pdf).count(page));
}

// Runs a poppler tool and returns its standard output; nothing when the tool is not installed.
std::optional<QByteArray> poppler(const char *name, const QStringList &arguments)
{
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << name << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

// The text of every page as pdftotext lays it out, or nothing when pdftotext is not installed.
std::optional<QStringList> pdfText(const QString &file)
{
    const auto text = poppler("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                            QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!text)
        return std::nullopt;
    QStringList pages = QString::fromUtf8(*text).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Where the rows and columns of a section page lie, in pixels of the page at `dpi`: the centres of the
// row and column numbers around the grid. Each column number stands above and below its column, each row
// number left and right of its row, between the column numbers.
struct GridPlace
{
    std::map<int, double> columnX, rowY;
};

GridPlace gridPlace(const QByteArray &bbox, double dpi, int firstColumn, int lastColumn)
{
    struct Word
    {
        double x, y;
        QString text;
    };
    std::vector<Word> words;
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const double scale = dpi / 72;
    for (auto m = word.globalMatch(QString::fromUtf8(bbox)); m.hasNext();) {
        const auto w = m.next();
        words.push_back({(w.captured(1).toDouble() + w.captured(3).toDouble()) / 2 * scale,
                         (w.captured(2).toDouble() + w.captured(4).toDouble()) / 2 * scale, w.captured(5)});
    }
    // The topmost of such pairs for a column; then the leftmost pair for a row, between the column
    // numbers above and below the grid (the title and the legend below hold pairs of numbers too).
    const double apart = 30 * scale; // more than the number bands of a single row or column
    std::map<int, std::pair<double, double>> columns, rows; // number -> (y, x) / (x, y)
    double top = 1e9, bottom = -1e9;
    for (const Word &a : words) {
        bool ok = false;
        const int n = a.text.toInt(&ok);
        if (!ok || n < firstColumn || n > lastColumn)
            continue;
        for (const Word &b : words)
            if (b.text == a.text && std::abs(a.x - b.x) < 1 && b.y - a.y > apart &&
                (!columns.count(n) || a.y < columns[n].first)) {
                columns[n] = {a.y, a.x};
                top = std::min(top, a.y);
                bottom = std::max(bottom, b.y);
            }
    }
    for (const Word &a : words) {
        bool ok = false;
        const int n = a.text.toInt(&ok);
        for (const Word &b : words)
            if (ok && b.text == a.text && a.y > top && a.y < bottom && std::abs(a.y - b.y) < 1 &&
                b.x - a.x > apart && (!rows.count(n) || a.x < rows[n].first))
                rows[n] = {a.x, a.y};
    }
    GridPlace g;
    for (const auto &[n, place] : columns)
        g.columnX[n] = place.second;
    for (const auto &[n, place] : rows)
        g.rowY[n] = place.second;
    return g;
}

// A dataset name as a pattern: its words may be spaced as the layout spaces them.
QString namePattern(const QString &name)
{
    return QRegularExpression::escape(name.simplified())
        .replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
}

struct Section
{
    int first, last; // 1-based, inclusive
};

class InstructionsTest : public ::testing::Test
{
protected:
    InstructionsTest()
    {
        session.folders.temporary =
            scratch.path(); // the stud side pictures go here, not to the current folder
        wireBricks(session);
    }

    // One brick run of W columns on a mosaic grid whose shape gives the rows.
    void run(Kind kind, int columns, int gridCols, int gridRows, bool dither = false)
    {
        session.grid.GeometryType = int(kind);
        session.grid.GridCols = gridCols;
        session.grid.GridRows = gridRows;
        session.ownModes.at(int(kind)).chosen(session);
        session.LoadedBitmap = source;
        session.PicturePath.clear();
        session.controls.setValueSilently(QStringLiteral("HorSize"), columns);
        session.controls.setValueSilently(QStringLiteral("RBColorDither"), dither ? 1 : 0);
        state(session).fixedSeed = true;
        state(session).seed = 11;
        CreateBrickPatterns(session);
        ASSERT_GT(state(session).BrickColumns, 0);
    }

    // Writes the instructions; returns the bytes written.
    QByteArray write()
    {
        const QString path = dir.filePath(QStringLiteral("instructions.pdf"));
        const Status s = writeInstructions(session, path);
        EXPECT_TRUE(s.isOk()) << s.message().toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QString pdfPath() const { return dir.filePath(QStringLiteral("instructions.pdf")); }

    int sectionsAcross() const { return (state(session).BrickColumns + 15) / 16; }
    int sectionsDown() const { return (state(session).BrickRows + 15) / 16; }

    // Every row of the parts list shows the part's count once, in the row of its colour and stone, and
    // the table has no other rows; the total is the sum.
    void expectPartsTable(const QString &partsText)
    {
        const ColourDataset &d = state(session).dataset;
        const std::vector<PartCount> parts = partsList(session);
        ASSERT_FALSE(parts.empty());
        qint64 total = 0;
        for (const PartCount &p : parts) {
            const DatasetColour &c = d.colours[size_t(p.colour)];
            const QRegularExpression row(
                QStringLiteral("(?<!\\S)%1\\s+%2\\s+%3\\s+%4\\s*×\\s*%5\\s+(\\d+)(?!\\S)")
                    .arg(c.number)
                    .arg(namePattern(c.name),
                         QRegularExpression::escape(p.stone) + (p.listed ? QString() : QStringLiteral("\\*")))
                    .arg(p.columns)
                    .arg(p.rows));
            QStringList found;
            for (auto m = row.globalMatch(partsText); m.hasNext();)
                found << m.next().captured(1);
            EXPECT_EQ(found, QStringList{QString::number(p.count)})
                << c.name.toStdString() << " " << p.stone.toStdString();
            total += p.count;
        }
        static const QRegularExpression anyRow(QStringLiteral("(?<![\\d.])\\d+\\s*×\\s*\\d+\\s+\\d+(?!\\S)"));
        EXPECT_EQ(partsText.count(anyRow), qsizetype(parts.size()));
        static const QRegularExpression totalRow(QStringLiteral("Total\\s+(\\d+)"));
        const auto m = totalRow.match(partsText);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1).toLongLong(), total);
    }

    QTemporaryDir dir, scratch;
    core::CoreSession session;
    Picture source = testPicture();
};

// --- The document ------------------------------------------------------------------------------------

TEST_F(InstructionsTest, CoverShowsTheSizeAndThePartsListOfBothKinds)
{
    struct Case
    {
        Kind kind;
        int columns, gridCols, gridRows;
        const char *cells, *centimetres;
    };
    // 17 rows leave a section one row high; 40 columns one of 8 columns.
    const Case cases[] = {
        {Kind::Lego, 24, 24, 17, "24 × 17 cells", "19.2 × 13.6 cm"},
        {Kind::Ministeck, 40, 40, 21, "40 × 21 cells", "16.0 × 8.4 cm"},
    };
    bool withoutText = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cells);
        run(c.kind, c.columns, c.gridCols, c.gridRows);
        const QByteArray pdf = write();
        ASSERT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_EQ(pageCount(pdf), 2 + sectionsAcross() * sectionsDown());

        const auto pages = pdfText(pdfPath());
        if (!pages) {
            withoutText = true;
            continue;
        }
        ASSERT_EQ(pages->size(), pageCount(pdf));
        const QString cover = pages->at(0);
        EXPECT_TRUE(cover.contains(QString::fromUtf8(c.cells))) << cover.toStdString();
        EXPECT_TRUE(cover.contains(QString::fromUtf8(c.centimetres))) << cover.toStdString();
        expectPartsTable(cover);
    }
    if (withoutText)
        GTEST_SKIP() << "pdftotext is not installed: the text of the pages is not read";
}

// Lone Dark Purple cells take the 1x1 stone, which is not made in that colour: its row carries a mark
// and a note under the table explains it; a mosaic without such a stone has neither.
TEST_F(InstructionsTest, StonesNotMadeInTheirColourAreMarkedInThePartsTable)
{
    Picture chequer(24, 16); // one cell a pixel
    for (int y = 0; y < chequer.height(); ++y)
        for (int x = 0; x < chequer.width(); ++x)
            chequer.setPixel(x, y, (x + y) % 2 ? raster::kWhite : Rgb{95, 38, 131});
    const Picture plain(24, 16, raster::kWhite);
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "chequer" : "plain");
        source = marked ? chequer : plain;
        run(Kind::Lego, 24, 24, 16);
        const std::vector<PartCount> parts = partsList(session);
        EXPECT_EQ(std::any_of(parts.begin(), parts.end(), [](const PartCount &p) { return !p.listed; }),
                  marked);
        write();
        const auto pages = pdfText(pdfPath());
        if (!pages)
            GTEST_SKIP() << "pdftotext is not installed: the text of the pages is not read";
        const QString cover = pages->at(0);
        expectPartsTable(cover);
        EXPECT_EQ(cover.contains(QStringLiteral("3005*")), marked) << cover.toStdString();
        EXPECT_EQ(cover.contains(notListedNote()), marked) << cover.toStdString();
    }
}

TEST_F(InstructionsTest, ALongPartsListGoesOnOverFurtherPagesAndThePageNumbersFollow)
{
    run(Kind::Lego, 120, 120, 83, true);
    const QByteArray pdf = write();
    const auto pages = pdfText(pdfPath());
    if (!pages)
        GTEST_SKIP() << "pdftotext is not installed";
    const qsizetype overview =
        pages->indexOf(QRegularExpression(QStringLiteral("(?s).*Overview of the sections.*")));
    ASSERT_GT(overview, 1) << "the parts list of this mosaic should need more than the cover";
    const int sections = sectionsAcross() * sectionsDown();
    EXPECT_EQ(pages->size(), overview + 1 + sections);
    EXPECT_EQ(pageCount(pdf), pages->size());
    expectPartsTable(pages->mid(0, overview).join(QLatin1Char('\n')));

    // The overview names the page of every section, and that page is the section.
    for (int k = 1; k <= sections; ++k) {
        const qsizetype page = overview + k; // index: page number - 1
        EXPECT_TRUE(pages->at(overview).contains(
            QRegularExpression(QStringLiteral("(?<!\\S)%1(?!\\S)").arg(page + 1))))
            << "page " << page + 1;
        EXPECT_TRUE(pages->at(page).contains(QStringLiteral("Section %1 of %2").arg(k).arg(sections)))
            << "page " << page + 1;
    }
}

TEST_F(InstructionsTest, SectionPagesGoInReadingOrderAndTheirLegendsAddUpToTheParts)
{
    // Ministeck lays L-shapes (three cells recorded apart) and joins single cells; LEGO lays long bricks.
    const struct
    {
        Kind kind;
        int columns, gridRows;
    } cases[] = {{Kind::Ministeck, 40, 21}, {Kind::Lego, 24, 17}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        run(c.kind, c.columns, c.columns, c.gridRows);
        const BrickState &st = state(session);
        if (c.kind == Kind::Ministeck) {
            const std::vector<PartCount> parts = partsList(session);
            ASSERT_TRUE(std::any_of(parts.begin(), parts.end(), [](const PartCount &p) {
                return p.stone == QLatin1String("L-shape");
            })) << "the fixture should lay L-shapes";
        }
        ASSERT_EQ(st.uncoveredCells, 0);
        write();
        const auto pages = pdfText(pdfPath());
        if (!pages)
            GTEST_SKIP() << "pdftotext is not installed";
        const int across = sectionsAcross(), sections = across * sectionsDown();
        ASSERT_EQ(pages->size(), 2 + sections);

        std::map<int, qint64> cellsOnPages; // colour index -> cells over all section pages
        std::map<int, QString> symbolOf;    // colour index -> its symbol
        for (int k = 0; k < sections; ++k) {
            const QString &text = pages->at(2 + k);
            const Section cols{k % across * 16 + 1, std::min(st.BrickColumns, k % across * 16 + 16)};
            const Section rows{k / across * 16 + 1, std::min(st.BrickRows, k / across * 16 + 16)};
            const auto span = [](Section s) {
                return s.first == s.last ? QString::number(s.first)
                                         : QStringLiteral("%1–%2").arg(s.first).arg(s.last);
            };
            EXPECT_TRUE(text.contains(QStringLiteral("Section %1 of %2").arg(k + 1).arg(sections)));
            EXPECT_TRUE(text.contains(QStringLiteral("Columns %1, rows %2").arg(span(cols), span(rows))))
                << "section " << k + 1 << "\n"
                << text.toStdString();

            int cellsOnPage = 0;
            for (size_t i = 0; i < st.dataset.colours.size(); ++i) {
                const DatasetColour &colour = st.dataset.colours[i];
                const QRegularExpression entry(
                    QStringLiteral("(?<!\\S)(\\S{1,2})\\s+%1\\s+%2\\s+(\\d+)(?!\\S)")
                        .arg(colour.number)
                        .arg(namePattern(colour.name)));
                int matches = 0;
                for (auto m = entry.globalMatch(text); m.hasNext(); ++matches) {
                    const auto match = m.next();
                    const QString symbol = match.captured(1);
                    const auto known = symbolOf.emplace(int(i), symbol).first;
                    EXPECT_EQ(known->second, symbol) << colour.name.toStdString() << " on section " << k + 1;
                    cellsOnPages[int(i)] += match.captured(2).toInt();
                    cellsOnPage += match.captured(2).toInt();
                }
                EXPECT_LE(matches, 1) << colour.name.toStdString() << " on section " << k + 1;
            }
            EXPECT_EQ(cellsOnPage, (cols.last - cols.first + 1) * (rows.last - rows.first + 1))
                << "section " << k + 1;
        }

        // The cells of each colour over all pages are the cells its parts cover.
        std::map<int, qint64> cellsOfColour;
        for (const PartCount &p : partsList(session))
            cellsOfColour[p.colour] += cellsOfParts({p});
        EXPECT_EQ(cellsOnPages, cellsOfColour);

        // Different colours have different symbols.
        std::map<QString, int> colourOf;
        for (const auto &[colour, symbol] : symbolOf)
            EXPECT_TRUE(colourOf.emplace(symbol, colour).second) << symbol.toStdString() << " is used twice";
    }
}

// --- The outlines ------------------------------------------------------------------------------------

// Which brick covers each cell, read from the records the way the tiling lays them: rectangles from their
// top-left cell, an L-shape from its corner and the orientation there.
std::vector<int> bricksOfCells(const BrickState &st)
{
    const int W = st.BrickColumns, H = st.BrickRows;
    std::vector<int> brick(size_t(W) * size_t(H), -1);
    const int arms[4][2][2] = {{{1, 0}, {0, -1}}, {{1, 0}, {0, 1}}, {{0, 1}, {-1, 0}}, {{0, -1}, {-1, 0}}};
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            const CellRecord &r = st.record(x, y);
            const int id = y * W + x;
            if (r.columns >= 1 && r.rows >= 1) {
                for (int j = y; j < y + r.rows; ++j)
                    for (int i = x; i < x + r.columns; ++i)
                        brick[size_t(j) * size_t(W) + size_t(i)] = id;
            } else if (r.columns == -2 && r.rows >= 1 && r.rows <= 4) {
                brick[size_t(id)] = id;
                for (const auto &arm : arms[r.rows - 1])
                    brick[size_t(y + arm[1]) * size_t(W) + size_t(x + arm[0])] = id;
            }
        }
    return brick;
}

// Whether the page shows a brick's outline on the edge between two cells, at the middle of that edge:
// a dark line with the white gap between two bricks on either side. Within a brick the edge is a fine line
// with the brick's colour on both sides.
bool outlineAt(const QImage &page, QPointF middle, bool vertical, double dpi)
{
    const double side = 0.33 / 25.4 * dpi; // into the white gap, past the line
    const auto grey = [&page](QPointF p) { return qGray(page.pixel(p.toPoint())); };
    const auto white = [&page](QPointF p) {
        const QRgb c = page.pixel(p.toPoint());
        return std::min({qRed(c), qGreen(c), qBlue(c)}) > 225;
    };
    const QPointF across = vertical ? QPointF(side, 0) : QPointF(0, side);
    return grey(middle) < 100 && white(middle - across) && white(middle + across);
}

TEST_F(InstructionsTest, OutlinesRunAroundEveryBrickAsLaidAndNotThroughIt)
{
    // Ministeck lays rectangles of several sizes and L-shapes; LEGO long bricks in both directions.
    const struct
    {
        Kind kind;
        int columns, gridRows;
    } cases[] = {{Kind::Ministeck, 24, 21}, {Kind::Lego, 24, 17}};
    constexpr double dpi = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        run(c.kind, c.columns, c.columns, c.gridRows);
        const BrickState &st = state(session);
        const std::vector<int> brick = bricksOfCells(st);
        write();
        const int across = sectionsAcross(), sections = across * sectionsDown();

        int lShapeEdges = 0, joined = 0, parted = 0;
        for (int k = 0; k < sections; ++k) {
            const QString page = QString::number(3 + k);
            const auto bbox =
                poppler("pdftotext", {QStringLiteral("-bbox"), QStringLiteral("-f"), page,
                                      QStringLiteral("-l"), page, pdfPath(), QStringLiteral("-")});
            const QString png = dir.filePath(QStringLiteral("page"));
            const auto rendered =
                poppler("pdftoppm", {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), page,
                                     QStringLiteral("-l"), page, QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdfPath(), png});
            if (!bbox || !rendered)
                GTEST_SKIP() << "pdftotext and pdftoppm are not installed";
            const QImage image(png + QStringLiteral(".png"));
            ASSERT_FALSE(image.isNull());
            const int x0 = k % across * 16, y0 = k / across * 16;
            const int x1 = std::min(st.BrickColumns, x0 + 16), y1 = std::min(st.BrickRows, y0 + 16);
            const GridPlace g = gridPlace(*bbox, dpi, x0 + 1, x1);

            for (int x = x0; x < x1; ++x)
                ASSERT_TRUE(g.columnX.count(x + 1)) << "column " << x + 1 << " on section " << k + 1;
            for (int y = y0; y < y1; ++y)
                ASSERT_TRUE(g.rowY.count(y + 1)) << "row " << y + 1 << " on section " << k + 1;
            const auto cellOf = [&](int x, int y) {
                return brick[size_t(y) * size_t(st.BrickColumns) + size_t(x)];
            };
            const auto isL = [&](int x, int y) { return st.record(x, y).columns == -2; };
            // Every edge between two cells of this page, across and down.
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (const bool vertical : {true, false}) {
                        const int nx = vertical ? x + 1 : x, ny = vertical ? y : y + 1;
                        if (nx >= x1 || ny >= y1)
                            continue;
                        const QPointF middle =
                            vertical
                                ? QPointF((g.columnX.at(x + 1) + g.columnX.at(nx + 1)) / 2, g.rowY.at(y + 1))
                                : QPointF(g.columnX.at(x + 1), (g.rowY.at(y + 1) + g.rowY.at(ny + 1)) / 2);
                        const bool apart = cellOf(x, y) != cellOf(nx, ny);
                        EXPECT_EQ(outlineAt(image, middle, vertical, dpi), apart)
                            << "edge between cells (" << x + 1 << ", " << y + 1 << ") and (" << nx + 1 << ", "
                            << ny + 1 << ")";
                        (apart ? parted : joined) += 1;
                        lShapeEdges += (isL(x, y) || isL(nx, ny)) && !apart;
                    }
        }
        // The fixture has what the test is about.
        EXPECT_GT(joined, 0);
        EXPECT_GT(parted, 0);
        if (c.kind == Kind::Ministeck) {
            EXPECT_GT(lShapeEdges, 0);
        }
    }
}

// --- Failures ----------------------------------------------------------------------------------------

TEST_F(InstructionsTest, NothingIsWrittenWhereTheInstructionsCannotGo)
{
    struct Case
    {
        const char *what;
        bool mosaic;
        QString path;
    };
    const Case cases[] = {
        {"no mosaic made yet", false, dir.filePath(QStringLiteral("instructions.pdf"))},
        {"a folder that does not exist", true, dir.filePath(QStringLiteral("missing/instructions.pdf"))},
        {"a folder as the file", true, dir.path()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mosaic && state(session).BrickColumns == 0)
            run(Kind::Lego, 24, 24, 17);
        const Status s = writeInstructions(session, c.path);
        EXPECT_FALSE(s.isOk());
        EXPECT_FALSE(s.message().isEmpty());
        EXPECT_TRUE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}

} // namespace
} // namespace tg::bricks
