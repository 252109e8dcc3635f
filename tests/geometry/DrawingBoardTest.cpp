#include "geometry/DrawingBoard.h"

#include "core/CoreSession.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/Canvas.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "support/CliRun.h"
#include "support/TextFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <set>

namespace tg::geometry {
namespace {

class DrawingBoardTest : public ::testing::Test
{
protected:
    DrawingBoardTest()
    {
        session.folders.pictures = dir.filePath(QStringLiteral("pictures"));
        session.folders.temporary = dir.filePath(QStringLiteral("temp"));
        session.FormReady = true;
    }
    /// A board of side 5 x n pixels for the code, as choosing the mode makes it.
    void board(int code, int n)
    {
        applyGeometrySetup(session, code);
        session.grid.CellSize = 5;
        session.grid.GridCols = n - 1;
        session.grid.GridRows = n - 1;
        PrepareBoard(session);
        EraseKaleidoscope(session);
    }
    void stroke(const std::vector<QPoint> &points)
    {
        BoardMouseDown(session, points.empty() ? QPoint() : points.front());
        for (const QPoint &p : points)
            BoardMouseMove(session, p);
        BoardMouseUp(session);
    }
    static int blackPixels(const raster::Picture &p)
    {
        int n = 0;
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x)
                n += p.pixel(x, y) == raster::kBlack;
        return n;
    }
    QString write(const char *name, const QByteArray &text)
    {
        return test::writeTestFile(QDir(dir.path()), QString::fromLatin1(name), text);
    }

    QTemporaryDir dir;
    core::CoreSession session;
};

// The kaleidoscope's copies against the symmetry group of the square worked out independently: every
// element as a matrix on the offset from the centre, each copy drawn as its own polyline.
TEST_F(DrawingBoardTest, KaleidoscopeCopiesAreTheSymmetriesOfTheSquare)
{
    const std::vector<QPoint> points{{140, 20}, {170, 31}, {190, 60}, {200, 95}, {230, 100}, {131, 129}};
    using Matrix = std::array<int, 4>; // (dx, dy) -> (a dx + b dy, c dx + d dy)
    const Matrix identity{1, 0, 0, 1}, half{-1, 0, 0, -1}, topBottom{1, 0, 0, -1}, leftRight{-1, 0, 0, 1},
        quarter{0, -1, 1, 0}, backQuarter{0, 1, -1, 0}, rising{0, -1, -1, 0}, falling{0, 1, 1, 0};
    const struct
    {
        const char *button;
        std::vector<Matrix> group;
    } cases[] = {
        {"Kal2x", {identity, half}},
        {"Kal4x", {identity, half, quarter, backQuarter}},
        {"Kal8x", {identity, half, topBottom, leftRight, quarter, backQuarter, rising, falling}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        session.controls.setValueSilently(QString::fromLatin1(c.button), 1);
        for (const char *other : {"Kal2x", "Kal4x", "Kal8x"})
            if (QLatin1String(other) != QLatin1String(c.button))
                session.controls.setValueSilently(QString::fromLatin1(other), 0);
        board(9, 51); // 255 pixels: the centre is 127
        EXPECT_EQ(boardState(session).BoardCentreX, 127);
        EXPECT_EQ(boardState(session).BoardCentreY, 127);
        stroke(points);

        raster::Picture reference(255, 255, raster::kWhite);
        raster::Canvas canvas(reference);
        canvas.setPen(raster::kBlack, 1);
        for (const Matrix &m : c.group) {
            std::vector<QPoint> image;
            for (const QPoint &p : points) {
                const int dx = p.x() - 127, dy = p.y() - 127;
                image.emplace_back(127 + m[0] * dx + m[1] * dy, 127 + m[2] * dx + m[3] * dy);
            }
            canvas.polyline(image);
        }
        EXPECT_TRUE(session.DrawBitmap == reference);
        EXPECT_GT(blackPixels(reference), 100);
        EXPECT_EQ(copiesOf(points[0], {127, 127}, boardSymmetry(session)).size(), c.group.size());
    }
}

TEST_F(DrawingBoardTest, StrokesPressesAndTheBuffer)
{
    // A press without movement records no point and draws nothing.
    board(9, 40);
    stroke({});
    EXPECT_EQ(boardState(session).StrokeCount(), 0);
    EXPECT_EQ(blackPixels(session.DrawBitmap), 0);

    // Free drawing: two strokes are joined by a straight line from the end of one to the start of the next.
    board(10, 40);
    stroke({{10, 10}, {30, 10}, {50, 10}});
    stroke({{10, 90}, {30, 90}, {50, 90}});
    EXPECT_EQ(boardState(session).StrokeCount(), 6);
    EXPECT_EQ(session.DrawBitmap.pixel(30, 50), raster::kBlack); // on the line from (50,10) to (10,90)
    EXPECT_EQ(session.DrawBitmap.pixel(30, 90), raster::kBlack);
    EXPECT_EQ(session.DrawBitmap.pixel(150, 150), raster::kWhite); // no copies

    // Points beyond the board are clipped to its edge.
    board(10, 40);
    stroke({{-50, 10}, {30, 5000}});
    ASSERT_EQ(boardState(session).StrokeCount(), 2);
    EXPECT_EQ(QPoint(boardState(session).StrokeX[0], boardState(session).StrokeY[0]), QPoint(0, 10));
    EXPECT_EQ(QPoint(boardState(session).StrokeX[1], boardState(session).StrokeY[1]), QPoint(30, 199));

    // The buffer stops at its limit; what did not fit is counted.
    board(10, 40);
    std::vector<QPoint> long_(kMaxStrokePoints + 10, QPoint(20, 20));
    stroke(long_);
    EXPECT_EQ(boardState(session).StrokeCount(), kMaxStrokePoints);
    EXPECT_EQ(boardState(session).pointsLeftOut, 10);

    // The kaleidoscope starts every stroke with an empty buffer: after an overlong stroke, a short one has
    // nothing left out (and the window says nothing).
    board(9, 40);
    stroke(long_);
    EXPECT_EQ(boardState(session).pointsLeftOut, 10);
    stroke({{10, 10}, {30, 10}});
    EXPECT_EQ(boardState(session).StrokeCount(), 2);
    EXPECT_EQ(boardState(session).pointsLeftOut, 0);

    // Erasing empties the buffer and the pictures; selecting a mode empties the buffer too.
    EraseKaleidoscope(session);
    EXPECT_EQ(boardState(session).StrokeCount(), 0);
    EXPECT_EQ(blackPixels(session.DrawBitmap), 0);
}

// The manual pattern: (q + 7)^2 tiles; "Square" lays every row alike, "Brick" shifts the even rows by half
// a tile step.
TEST_F(DrawingBoardTest, ManualPatternTiles)
{
    board(11, 60);
    stroke({{100, 100}, {104, 100}, {108, 100}, {112, 100}});
    const session::GridState &g = session.grid;
    const int S = g.GridCols * g.CellSize;
    const int step = qRound(S / 8.0); // FreeDensBar 25: 8 tiles across
    const auto xs = [&](int y) {
        std::set<int> found;
        for (int x = 0; x < session.DrawBitmap.width(); ++x)
            if (session.DrawBitmap.pixel(x, y) == raster::kBlack)
                found.insert(x);
        return found;
    };
    session.controls.setValueSilently(QStringLiteral("FreeDensBar"), 25);
    session.controls.setValueSilently(QStringLiteral("FreeGeomBox"), 0);
    EXPECT_EQ(TileManualPattern(session), 225);
    EXPECT_EQ(session.DrawBitmap.width(), S);
    const std::set<int> even = xs(0), odd = xs(step);
    ASSERT_FALSE(even.empty());
    EXPECT_EQ(even, odd);

    session.controls.setValueSilently(QStringLiteral("FreeGeomBox"), 1);
    EXPECT_EQ(TileManualPattern(session), 225);
    const std::set<int> shifted = xs(0), kept = xs(step);
    EXPECT_EQ(kept, odd);
    const int half = qRound(double(S) / 8 / 2);
    for (int x : odd) {
        if (x + half < S) {
            EXPECT_TRUE(shifted.count(x + half)) << x;
        }
    }

    session.controls.setValueSilently(QStringLiteral("FreeDensBar"), 100);
    EXPECT_EQ(TileManualPattern(session), (33 + 7) * (33 + 7));
}

// Drawing a stroke file at once gives the board the mouse would give it stroke by stroke (the free
// drawing and the manual pattern draw their lines once at the end, not again at every stroke), and the
// points left out are counted over all strokes: the kaleidoscope's per stroke, the others' in total.
TEST_F(DrawingBoardTest, AStrokeFileDrawsWhatTheMouseWouldDraw)
{
    std::vector<std::vector<QPoint>> strokes;
    for (int k = 0; k < 60; ++k)
        strokes.push_back({QPoint(10 + (k * 37) % 180, 12 + (k * 53) % 170), QPoint(30 + (k * 29) % 150, 20 + k * 2),
                           QPoint(5 + k * 3, 190 - k)});
    for (int code : {9, 10, 11}) {
        SCOPED_TRACE(code);
        board(code, 41);
        for (const auto &s : strokes)
            stroke(s);
        const raster::Picture byMouse = session.DrawBitmap;
        const auto strokesByMouse = boardState(session).strokes;
        board(code, 41);
        EXPECT_EQ(drawStrokes(session, strokes), 0);
        EXPECT_EQ(session.DrawBitmap, byMouse);
        EXPECT_EQ(boardState(session).strokes, strokesByMouse);
        EXPECT_FALSE(boardState(session).StrokeActive);
    }

    // Over the buffer: 20 strokes of 2,000 points hold 40,000 points.
    const std::vector<QPoint> longStroke(2000, QPoint(50, 60));
    const std::vector<std::vector<QPoint>> many(20, longStroke);
    for (const auto &[code, leftOut] : {std::pair{9, 0}, std::pair{10, 15000}, std::pair{11, 15000}}) {
        SCOPED_TRACE(code);
        board(code, 41);
        EXPECT_EQ(drawStrokes(session, many), leftOut);
    }
    board(9, 41);
    EXPECT_EQ(drawStrokes(session, {std::vector<QPoint>(30000, QPoint(5, 5)), std::vector<QPoint>(26000, QPoint(6, 6))}),
              5000 + 1000);
}

TEST_F(DrawingBoardTest, StrokeFiles)
{
    auto good = readStrokeFile(write("good.txt", "# a comment\n\n10,20 30,40\n  5,6   7,8 9,10\n"));
    ASSERT_TRUE(good.isOk()) << good.message().toStdString();
    ASSERT_EQ(good->size(), 2u);
    EXPECT_EQ((*good)[1], (std::vector<QPoint>{{5, 6}, {7, 8}, {9, 10}}));
    auto back = readStrokeFile(write("back.txt", strokeFileText(*good)));
    ASSERT_TRUE(back.isOk());
    EXPECT_EQ(*back, *good);

    for (const char *bad : {"10,20 30\n", "1,2\n3;4\n", "x,1\n", "1,2,3\n"}) {
        const auto read = readStrokeFile(write("bad.txt", bad));
        ASSERT_FALSE(read.isOk()) << bad;
        EXPECT_TRUE(read.message().contains(QStringLiteral("bad.txt, line"))) << read.message().toStdString();
    }
    EXPECT_FALSE(readStrokeFile(dir.filePath(QStringLiteral("missing.txt"))).isOk());
    EXPECT_FALSE(readStrokeFile(dir.path()).isOk());
}

// Regression: a stroke file saved with a byte-order mark was refused at its first point, and a bad point
// was quoted with the file's raw control characters, which can break the message's line or drive the
// terminal.
TEST_F(DrawingBoardTest, StrokeFilesSkipAByteOrderMarkAndQuoteOnlyPrintableText)
{
    auto marked = readStrokeFile(write("marked.txt", "\xEF\xBB\xBF"
                                                     "10,20 30,40\n5,6\n"));
    ASSERT_TRUE(marked.isOk()) << marked.message().toStdString();
    EXPECT_EQ(*marked, (std::vector<std::vector<QPoint>>{{{10, 20}, {30, 40}}, {{5, 6}}}));

    const struct
    {
        QByteArray text;
        const char *quoted;
    } cases[] = {
        {"1,2\n\x1b[2J,1\n", "\"\\x1b[2J,1\""},
        {"1,2 \x07\x08,3\n", "\"\\x07\\x08,3\""},
        {"x\xff\xfe,1\n", "\"x\\xff\\xfe,1\""},
        {"\xc2\x85,1\n", "\"\\xc2\\x85,1\""}, // a control character in valid UTF-8
        {"\xc3\xa9,1\n", "\"\xc3\xa9,1\""},   // a printable one stays
        {"1,2\n\xEF\xBB\xBF"
         "3,4\n",
         "\"\\xef\\xbb\\xbf3,4\""}, // only the file's first bytes are a mark
    };
    for (const auto &c : cases) {
        const auto read = readStrokeFile(write("bad\x1b.txt", c.text));
        ASSERT_FALSE(read.isOk()) << c.quoted;
        const QString message = read.message();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.quoted))) << message.toStdString();
        EXPECT_TRUE(message.startsWith(QLatin1String("bad\\x1b.txt, line"))) << message.toStdString();
        for (const QChar ch : message)
            EXPECT_TRUE(ch.isPrint())
                << "U+" << std::hex << int(ch.unicode()) << " in " << message.toStdString();
    }
}

// The batch renderer draws stroke files on the board of the picture and makes the mosaic of the cells they
// enclose.
TEST_F(DrawingBoardTest, BatchRendererDrawsStrokeFiles)
{
    // A closed ring of 61 points (the manual pattern draws every third point of it).
    QByteArray ring;
    for (int k = 0; k <= 60; ++k)
        ring += QByteArray::number(qRound(300 + 150 * std::cos(k * M_PI / 30))) + ',' +
                QByteArray::number(qRound(300 + 150 * std::sin(k * M_PI / 30))) + ' ';
    const QString strokes = write("ring.txt", ring + '\n');
    const auto render = [&](const QStringList &extra) {
        QStringList args{QStringLiteral("--strokes"), strokes, QStringLiteral("--out"),
                         dir.filePath(QStringLiteral("out.png")), QStringLiteral("--info")};
        return test::runCli(QStringLiteral("render"), extra + args, dir.path());
    };
    for (const char *code : {"9", "10", "11"}) {
        SCOPED_TRACE(code);
        const test::CliResult r = render({QStringLiteral("--geometry"), QString::fromLatin1(code)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject info = QJsonDocument::fromJson(r.out.toUtf8()).object();
        EXPECT_EQ(info.value(QStringLiteral("StrokePoints")).toInt(), 61);
        EXPECT_GT(info.value(QStringLiteral("CellListTop")).toInt(), 1);
        EXPECT_EQ(info.contains(QStringLiteral("Tiles")), QLatin1String(code) == QLatin1String("11"));
        if (QLatin1String(code) == QLatin1String("11")) {
            EXPECT_EQ(info.value(QStringLiteral("Tiles")).toInt(), 225);
        }
    }

    write("broken.txt", "1,1 2,2\n3,3 four,4\n");
    const test::CliResult broken = test::runCli(
        QStringLiteral("render"),
        {QStringLiteral("--geometry"), QStringLiteral("10"), QStringLiteral("--strokes"),
         dir.filePath(QStringLiteral("broken.txt")), QStringLiteral("--out"), dir.filePath(QStringLiteral("b.png"))},
        dir.path());
    EXPECT_EQ(broken.exitCode, 3);
    EXPECT_TRUE(broken.err.contains(QStringLiteral("broken.txt, line 2"))) << broken.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.png"))));

    const test::CliResult misplaced = render({QStringLiteral("--geometry"), QStringLiteral("3")});
    EXPECT_EQ(misplaced.exitCode, 2);
}

// "Save strokes" writes what the batch renderer reads; "Save free drawing" writes the line picture.
TEST_F(DrawingBoardTest, SavedStrokesAndDrawingsReadBack)
{
    struct Saver : session::Host
    {
        std::optional<session::SaveChoice> savePictureFile(const QString &, const QString &,
                                                           const QStringList &) override
        {
            return session::SaveChoice{answer, 0};
        }
        QString answer;
    } host;
    session.host = &host;
    session.folders.patterns = dir.path();
    board(10, 40);
    EXPECT_FALSE(pipeline::SaveStrokes(session).isOk()); // nothing drawn yet
    const std::vector<std::vector<QPoint>> drawn{{{10, 10}, {60, 12}, {60, 80}}, {{100, 100}, {150, 120}}};
    for (const auto &s : drawn)
        stroke(s);
    host.answer = dir.filePath(QStringLiteral("mine")); // no extension: ".txt" is added
    ASSERT_TRUE(pipeline::SaveStrokes(session).isOk());
    auto back = readStrokeFile(dir.filePath(QStringLiteral("mine.txt")));
    ASSERT_TRUE(back.isOk()) << back.message().toStdString();
    EXPECT_EQ(*back, drawn);

    host.answer = dir.filePath(QStringLiteral("drawing")); // ".jpg" is added
    ASSERT_TRUE(pipeline::SaveDrawnLines(session).isOk());
    const raster::Picture lines = session.DrawBitmap;
    EraseKaleidoscope(session);
    ASSERT_TRUE(pipeline::LoadFreeMask(session, dir.filePath(QStringLiteral("drawing.jpg"))).isOk());
    int differing = 0;
    for (int y = 0; y < lines.height(); ++y)
        for (int x = 0; x < lines.width(); ++x)
            differing += !(lines.pixel(x, y) == session.DrawBitmap.pixel(x, y));
    EXPECT_LT(differing, lines.width() * lines.height() / 200); // JPEG edges aside, the same lines
    EXPECT_GT(blackPixels(session.DrawBitmap), 100);
}

TEST_F(DrawingBoardTest, SavedDrawingsLoadInBlackAndWhite)
{
    ASSERT_TRUE(pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0")).isOk());
    ASSERT_TRUE(pipeline::LoadPicture(session).isOk());
    board(10, 40);
    raster::Picture drawing(100, 100, raster::kWhite);
    raster::Canvas canvas(drawing);
    canvas.setPen(raster::Rgb{150, 150, 150}, 3);
    canvas.line(0, 50, 100, 50);
    const QString path = dir.filePath(QStringLiteral("drawing.png"));
    ASSERT_TRUE(raster::writePictureFile(path, drawing).isOk());
    ASSERT_TRUE(pipeline::LoadFreeMask(session, path).isOk());
    EXPECT_EQ(session.DrawBitmap.width(), 200);
    std::set<uint32_t> colours;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            colours.insert(session.DrawBitmap.pixel(x, y).toHex());
    EXPECT_EQ(colours, (std::set<uint32_t>{0x000000, 0xFFFFFF}));

    // A file that is not a picture: a message naming it, the drawing unchanged.
    const raster::Picture before = session.DrawBitmap;
    const Status bad = pipeline::LoadFreeMask(session, write("not.png", "not a picture"));
    EXPECT_FALSE(bad.isOk());
    EXPECT_TRUE(bad.message().contains(QStringLiteral("not.png")));
    EXPECT_TRUE(session.DrawBitmap == before);
}

} // namespace
} // namespace tg::geometry
