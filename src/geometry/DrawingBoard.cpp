/*
 * Runs the drawing board shared by the kaleidoscope, free drawing and manual pattern modes.
 * Pointer handlers record stroke points in the session's BoardState and show each point as
 * coloured dots on BoardBitmap; at the end of a stroke the recorded points are drawn as black
 * lines on DrawBitmap. PrepareBoard sets the square board size and centre that the handlers and
 * copiesOf rely on. BoardMouseDown must come before the moves, and BoardMouseUp ends the stroke
 * and calls RenderLines. TileManualPattern repeats the recorded stroke over a grid of tiles, and
 * the stroke file functions read, write and replay strokes through the same handlers.
 */
#include "geometry/DrawingBoard.h"

#include "geometry/GeneratorSupport.h"
#include "raster/BoundedRead.h"
#include "raster/Canvas.h"
#include "raster/Numbers.h"
#include "raster/PrintableText.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace tg::geometry {

namespace {

using K = session::ControlKind;
using raster::Rgb;
using session::ControlSpec;
using session::Session;

// clang-format off
const ControlSpec kBoardControls[] = {
    {"Kal2x",         K::RadioButton, "KaleidoBox", 0, 1, 1, 0, "2x"},
    {"Kal4x",         K::RadioButton, "KaleidoBox", 0, 1, 1, 0, "4x"},
    {"Kal8x",         K::RadioButton, "KaleidoBox", 0, 1, 1, 1, "8x"},
    {"ShowPictArea",  K::CheckBox,    "KaleidoBox", 0, 1, 1, 1, " Show picture area"},
    {"EraseBtn",      K::Button,      "KaleidoBox", 0, 0, 1, 0, "Erase"},
    {"FreeDensLabel", K::Label,       "ManualBox",  0, 0, 1, 0, "Density"},
    {"FreeDensBar",   K::TrackBar,    "ManualBox",  25, 100, 1, 25, ""},
    {"FreeDensLbl",   K::Label,       "ManualBox",  0, 0, 1, 0, "25"},
    {"FreeSizeLabel", K::Label,       "ManualBox",  0, 0, 1, 0, "Size"},
    {"FreeSizeBar",   K::TrackBar,    "ManualBox",  5, 25, 1, 10, ""},
    {"FreeSizeLbl",   K::Label,       "ManualBox",  0, 0, 1, 0, "10"},
    {"FreeGeomLabel", K::Label,       "ManualBox",  0, 0, 1, 0, "Repeat shape"},
    {"FreeGeomBox",   K::ComboBox,    "ManualBox",  0, 0, 1, 1, "", true, true,
     "Square|Brick|Random square|Random brick"},
    {"EraseBtn2",     K::Button,      "ManualBox",  0, 0, 1, 0, "Erase"},
};
// clang-format on

const session::ControlHint kBoardHints[] = {
    {"Kal2x", "Every stroke is copied once more, turned half way round the centre."},
    {"Kal4x", "Every stroke is copied four times, a quarter turn apart."},
    {"Kal8x", "Every stroke is copied eight times: turned and mirrored as a square's symmetries."},
    {"ShowPictArea", "Shows the part of the board the picture covers with a green frame."},
    {"EraseBtn", "Erases the drawing board."},
    {"FreeDensBar", "How many tiles of the drawn motif go across the pattern, 8 to 33."},
    {"FreeSizeBar", "How small each tile is drawn: the larger the number, the smaller the tile."},
    {"FreeGeomBox", "How the tiles are laid: in a square grid or as bricks, and with or without random shifts."},
    {"EraseBtn2", "Erases the drawing board."},
};

// Writes the density and size slider values into the labels beside them, and does nothing when
// FreeDensLbl is not in the control model.
void refreshBoardLabels(Session &session)
{
    session::ControlModel &ui = session.controls;
    if (!ui.find(QStringLiteral("FreeDensLbl")))
        return;
    ui.setCaption(QStringLiteral("FreeDensLbl"), QString::number(ui.intValue(QStringLiteral("FreeDensBar"))));
    ui.setCaption(QStringLiteral("FreeSizeLbl"), QString::number(ui.intValue(QStringLiteral("FreeSizeBar"))));
}

// One colour per copy, in the order copiesOf emits them, so each symmetric image of a dot can be
// told apart on the board.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kMaroon{128, 0, 0};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kNavy{0, 0, 128};
constexpr Rgb kTeal{0, 128, 128};
constexpr Rgb kOlive{128, 128, 0};
constexpr Rgb kLime{0, 255, 0};

// Codes 9 and 14 make copies of every point, and every other code draws the point alone.
// drawStrokes also chooses its buffering by this test.
bool kaleidoscope(const Session &session)
{
    // The geometry generator shares the board's handlers and draws as the kaleidoscope does.
    const int code = session.grid.GeometryType;
    return code == 9 || code == 14;
}

// LineSpin rounded and kept at 1 or more, so the line pen and the dot radius never drop to zero.
int lineSpin(const Session &session)
{
    return std::max(1, roundEven(session.controls.value(QStringLiteral("LineSpin"))));
}

QPoint centreOf(const BoardState &board)
{
    return QPoint(board.BoardCentreX, board.BoardCentreY);
}

// Draws a lime frame 10 pixels inside a rectangle of the source picture's own pixel size, centred
// on the board. For example, a 600 board and a 400-wide picture give x from 110 to 490.
void drawPictureAreaOnPrepare(Session &session, BoardState &board)
{
    if (!session.controls.checked(QStringLiteral("ShowPictArea")) || !session.PictureLoaded ||
        session.SourceBitmap.isEmpty())
        return;
    const int W = board.BoardBitmap.width(), H = board.BoardBitmap.height();
    const int w = session.SourceBitmap.width(), h = session.SourceBitmap.height();
    raster::Canvas canvas(board.BoardBitmap);
    canvas.setPen(kLime, 1);
    canvas.setBrushClear();
    canvas.rectangle(roundEven((W - w) / 2.0) + 10, roundEven((H - h) / 2.0) + 10, roundEven((w + W) / 2.0) - 10,
                     roundEven((h + H) / 2.0) - 10);
}

} // namespace

// The BoardState kept by the session, which every handler here reads and changes.
BoardState &boardState(Session &session)
{
    return session.state<BoardState>();
}

void registerBoardControls(session::ControlRegistry &registry)
{
    registry.addTable(kBoardControls);
    registry.addHints(kBoardHints);
    registry.addLabelRefresher(&refreshBoardLabels);
}

// Eight is the fallback, so it also applies when neither Kal2x nor Kal4x is checked. RenderLines
// uses the numeric value of the result as the number of copies.
Symmetry boardSymmetry(const Session &session)
{
    const session::ControlModel &ui = session.controls;
    if (ui.checked(QStringLiteral("Kal2x")))
        return Symmetry::Two;
    if (ui.checked(QStringLiteral("Kal4x")))
        return Symmetry::Four;
    return Symmetry::Eight;
}

// Returns 2, 4 or 8 dots for Two, Four and Eight, always in the same order, because RenderLines
// builds line k from entry k of every point. With centre (100,100) and p (130,110): half turn
// (70,90), mirrors (130,90) and (70,110), quarter turns (90,130) and (110,70), diagonal mirrors
// (90,70) and (110,130).
std::vector<BoardDot> copiesOf(QPoint p, QPoint c, Symmetry symmetry)
{
    const int x = p.x(), y = p.y(), cx = c.x(), cy = c.y();
    // The point itself and its half turn about c, which are the only copies for Two.
    std::vector<BoardDot> dots{{p, kRed}, {QPoint(2 * cx - x, 2 * cy - y), kBlue}};
    if (symmetry == Symmetry::Eight) {
        // Mirror images across the horizontal and vertical lines through c.
        dots.push_back({QPoint(x, 2 * cy - y), kBlack});
        dots.push_back({QPoint(2 * cx - x, y), kMaroon});
    }
    if (symmetry == Symmetry::Two)
        return dots;
    // Quarter turns either way about c: an offset (dx,dy) becomes (-dy,dx) and (dy,-dx).
    dots.push_back({QPoint(cx + cy - y, cy - cx + x), kGreen});
    dots.push_back({QPoint(cx - cy + y, cx + cy - x), kNavy});
    if (symmetry == Symmetry::Eight) {
        // Mirror images across the two diagonals through c, completing the eight symmetries of a
        // square.
        dots.push_back({QPoint(cx + cy - y, cx + cy - x), kTeal});
        dots.push_back({QPoint(cx - cy + y, cy - cx + x), kOlive});
    }
    return dots;
}

// Makes the board a square N nodes a side, where N is one more than the larger grid count. For
// example, 10 columns, 7 rows and CellSize 20 give N 11, side 220 and centre (110,110).
void PrepareBoard(Session &session)
{
    BoardState &board = boardState(session);
    session::GridState &g = session.grid;
    const int N = std::max(g.GridCols + 1, g.GridRows + 1);
    g.NodeCountX = g.NodeCountY = N;
    g.CanvasWidth = g.CanvasHeight = g.CellSize * N;
    board.BoardCentreX = g.CanvasWidth / 2;
    board.BoardCentreY = g.CanvasHeight / 2;
    // While a stroke is active, only the sizes and the centre change and the bitmaps are kept.
    // BoardMouseDown sets StrokeActive before it calls here, so that call leaves the board's
    // pictures as they are.
    if (board.StrokeActive)
        return;
    // A negative canvas width is passed on as 0.
    const int side = std::max(0, int(g.CanvasWidth));
    session.ResultBitmap.reset(side, side, raster::kWhite);
    board.BoardBitmap.reset(side, side, raster::kWhite);
    session.DrawBitmap.reset(side, side, raster::kWhite);
    drawPictureAreaOnPrepare(session, board);
    const int code = g.GeometryType;
    // Codes 9 and 10 also show the board as the result. The preview always shows it, and the zoom
    // is refitted.
    if (code == 9 || code == 10)
        session.host->showResult(board.BoardBitmap);
    session.host->showPreview(QStringLiteral("DrawImage"), board.BoardBitmap);
    session.host->fitZoom();
}

// Scales pointer coordinates by the larger of the canvas-to-control ratios, never below 1. For
// example, an 800 canvas in a 400-wide control gives 2, so 150 pixels from topLeft maps to 300. A
// control of zero size counts as 1 pixel, so there is no division by zero.
QPoint mapToBoard(const Session &session, QPointF position, QPointF topLeft, QSize control)
{
    const session::GridState &g = session.grid;
    const double s = std::max({1.0, double(g.CanvasWidth) / std::max(1, control.width()),
                               double(g.CanvasHeight) / std::max(1, control.height())});
    return QPoint(roundEven((position.x() - topLeft.x()) * s), roundEven((position.y() - topLeft.y()) * s));
}

// Starts a stroke: takes the pen widths from LineSpin, sets StrokeActive and opens an empty entry
// in strokes for the moves to fill.
void BoardMouseDown(Session &session, QPoint point)
{
    BoardState &board = boardState(session);
    board.BoardPenWidth = board.linePenWidth = lineSpin(session);
    board.StrokeActive = true;
    // Only code 9 clears the point buffers here. The other modes, 14 included, keep adding to the
    // points already buffered.
    if (session.grid.GeometryType == 9) {
        // Every kaleidoscope stroke starts with an empty buffer, so nothing of it is left out yet.
        PrepareBoard(session);
        board.StrokeX.clear();
        board.StrokeY.clear();
        board.pointsLeftOut = 0;
    }
    board.strokes.emplace_back();
    (void)point; // a press records no point; the first move does
}

// Records one clamped point and returns the dots drawn for it. Returns nothing when no stroke is
// active or the buffer is full.
std::vector<BoardDot> BoardMouseMove(Session &session, QPoint point)
{
    BoardState &board = boardState(session);
    if (!board.StrokeActive)
        return {};
    // A pointer dragged beyond the board draws along its edge.
    const int last = std::max(0, int(session.grid.CanvasWidth) - 1);
    // The board is square, so both axes clamp to 0..CanvasWidth-1.
    point = QPoint(std::clamp(point.x(), 0, last), std::clamp(point.y(), 0, last));
    // At the limit the point is only counted in pointsLeftOut, which drawStrokes adds up and
    // returns; nothing is drawn.
    if (board.StrokeCount() >= kMaxStrokePoints) {
        ++board.pointsLeftOut;
        return {};
    }
    std::vector<BoardDot> dots = kaleidoscope(session)
                                     ? copiesOf(point, centreOf(board), boardSymmetry(session))
                                     : std::vector<BoardDot>{{point, kRed}};
    raster::Canvas canvas(board.BoardBitmap);
    const int p = board.BoardPenWidth;
    // Each dot is a circle of radius BoardPenWidth around its point.
    for (const BoardDot &dot : dots) {
        // A dot outlined in its colour; the white brush fills it as the board's canvas does.
        canvas.setPen(dot.colour, 1);
        canvas.setBrush(raster::kWhite);
        canvas.ellipse(dot.point.x() - p, dot.point.y() - p, dot.point.x() + p, dot.point.y() + p);
    }
    // Only the original point is stored, and RenderLines recomputes its copies.
    board.DrawnPoints.push_back(point);
    board.StrokeX.push_back(point.x());
    board.StrokeY.push_back(point.y());
    // Recreates a stroke entry when strokes was emptied after the press, as EraseKaleidoscope
    // does.
    if (board.strokes.empty())
        board.strokes.emplace_back();
    board.strokes.back().push_back(point);
    return dots;
}

// Ends the stroke, drops the empty strokes entry that a press without moves leaves, and draws the
// buffered lines.
void BoardMouseUp(Session &session)
{
    BoardState &board = boardState(session);
    if (!board.StrokeActive)
        return;
    board.StrokeActive = false;
    if (!board.strokes.empty() && board.strokes.back().empty())
        board.strokes.pop_back();
    RenderLines(session);
}

// Draws the buffered points, from the first one, as one polyline per copy on DrawBitmap. Line k
// joins the k-th copy of every point, so each line is one consistent image of the stroke.
void RenderLines(Session &session)
{
    BoardState &board = boardState(session);
    if (session.DrawBitmap.isEmpty())
        return;
    raster::Canvas canvas(session.DrawBitmap);
    canvas.setPen(raster::kBlack, board.linePenWidth);
    const int count = board.StrokeCount();
    if (count == 0)
        return; // the pen only moves
    const bool copies = kaleidoscope(session);
    const Symmetry symmetry = boardSymmetry(session);
    // Non-kaleidoscope modes draw only the original line.
    const size_t copyCount = copies ? size_t(symmetry) : 1;
    std::vector<std::vector<QPoint>> lines(copyCount);
    for (int i = 0; i < count; ++i) {
        const QPoint point(board.StrokeX[size_t(i)], board.StrokeY[size_t(i)]);
        const std::vector<BoardDot> dots =
            copies ? copiesOf(point, centreOf(board), symmetry) : std::vector<BoardDot>{{point, kRed}};
        for (size_t k = 0; k < copyCount; ++k)
            lines[k].push_back(dots[k].point);
    }
    for (const std::vector<QPoint> &line : lines)
        canvas.polyline(line); // a single point draws nothing, as a line to itself does
}

// Replaces the buffers with one stroke of at most kMaxStrokePoints points and draws its lines.
// StrokeActive is cleared first so that PrepareBoard resets the bitmaps instead of returning
// early. The board shows no dots for the restored points.
void restoreKaleidoscopeStroke(Session &session, const std::vector<QPoint> &points)
{
    BoardState &board = boardState(session);
    board.StrokeActive = false;
    PrepareBoard(session);
    board.BoardPenWidth = board.linePenWidth = lineSpin(session);
    const std::vector<QPoint> kept(points.begin(),
                                   points.begin() + std::min<ptrdiff_t>(ptrdiff_t(points.size()), kMaxStrokePoints));
    board.StrokeX.clear();
    board.StrokeY.clear();
    for (const QPoint &p : kept) {
        board.StrokeX.push_back(p.x());
        board.StrokeY.push_back(p.y());
    }
    board.DrawnPoints = kept;
    board.strokes = {kept};
    board.pointsLeftOut = 0;
    RenderLines(session);
}

// Clears the stroke buffers and resets the board and drawing bitmaps to white at the current
// canvas width. ResultBitmap is left as it is.
void EraseKaleidoscope(Session &session)
{
    BoardState &board = boardState(session);
    board.StrokeX.clear();
    board.StrokeY.clear();
    board.strokes.clear();
    board.pointsLeftOut = 0;
    const int side = std::max(0, int(session.grid.CanvasWidth));
    board.BoardBitmap.reset(side, side, raster::kWhite);
    session.DrawBitmap.reset(side, side, raster::kWhite);
    // CreatePictureArea redraws the frame at picture scale.
    if (session.controls.checked(QStringLiteral("ShowPictArea")))
        CreatePictureArea(session);
    session.host->showPreview(QStringLiteral("DrawImage"), board.BoardBitmap);
}

// Frames the picture's area with a 3-pixel pen, inset 5 pixels and scaled so its longer side spans
// the canvas. For example, a 400 by 300 picture on a 600 board gives f 1.5 and a frame from (5,80)
// to (595,520).
void CreatePictureArea(Session &session)
{
    BoardState &board = boardState(session);
    if (!session.PictureLoaded || session.SourceBitmap.isEmpty() || board.BoardBitmap.isEmpty())
        return;
    const double W = board.BoardBitmap.width(), H = board.BoardBitmap.height();
    const double w = session.SourceBitmap.width(), h = session.SourceBitmap.height();
    const double f = w > h ? session.grid.CanvasWidth / w : session.grid.CanvasHeight / h;
    raster::Canvas canvas(board.BoardBitmap);
    // When ShowPictArea is off the pen is white and paints over an earlier frame. The white brush
    // also covers whatever lies inside the frame.
    canvas.setPen(session.controls.checked(QStringLiteral("ShowPictArea")) ? kLime : raster::kWhite, 3);
    canvas.setBrush(raster::kWhite);
    canvas.rectangle(roundEven((W - w * f) / 2) + 5, roundEven((H - h * f) / 2) + 5, roundEven((w * f + W) / 2) - 5,
                     roundEven((h * f + H) / 2) - 5);
    session.host->showPreview(QStringLiteral("DrawImage"), board.BoardBitmap);
}

// An out-of-range PaperBox index picks the first or the last paper size.
int paperLongSide(const Session &session)
{
    const int last = int(std::size(session::kPaperSizes)) - 1;
    return session::kPaperSizes[std::clamp(session.controls.intValue(QStringLiteral("PaperBox")), 0, last)].longSide;
}

// Draws the buffered stroke, scaled by d, once per tile of a (q+7) by (q+7) grid on a fresh S by S
// DrawBitmap, and returns the tile count.
int TileManualPattern(Session &session)
{
    BoardState &board = boardState(session);
    const session::ControlModel &ui = session.controls;
    GeneratorSupport support(session);
    support.reseed();
    const session::GridState &g = session.grid;
    const int S = std::max(1, g.GridCols * g.CellSize);
    session.DrawBitmap.reset(S, S, raster::kWhite);
    raster::Canvas canvas(session.DrawBitmap);
    canvas.setPen(raster::kBlack, 1);

    // The board's size is the picture shown on it.
    const double boardW = std::max(1, board.BoardBitmap.isEmpty() ? int(g.CanvasWidth) : board.BoardBitmap.width());
    const double boardH =
        std::max(1, board.BoardBitmap.isEmpty() ? int(g.CanvasHeight) : board.BoardBitmap.height());
    // d fits the board into S, scales by the paper's long side over 1240 and divides by the size
    // slider. For example, S and board 600, long side 1240 and FreeSizeBar 10 give d 0.1.
    const double d = std::min(S / boardH, S / boardW) * (paperLongSide(session) / 1240.0) /
                     std::max(1, ui.intValue(QStringLiteral("FreeSizeBar")));
    // Density 25 gives q 8 and density 100 gives 33, and the step between tiles is S/q.
    const int q = std::max(1, ui.intValue(QStringLiteral("FreeDensBar")) / 3);
    const int count = board.StrokeCount();
    int minX = S, minY = S, maxX = 0, maxY = 0;
    for (int i = 0; i < count; ++i) {
        minX = std::min(minX, board.StrokeX[size_t(i)]);
        maxX = std::max(maxX, board.StrokeX[size_t(i)]);
        minY = std::min(minY, board.StrokeY[size_t(i)]);
        maxY = std::max(maxY, board.StrokeY[size_t(i)]);
    }
    const int spanX = maxX - minX, spanY = maxY - minY;
    const int k = ui.intValue(QStringLiteral("FreeGeomBox"));
    int tiles = 0;
    // Tiles run from two steps before the origin to four steps past S, so shifted tiles still
    // cover the edges. q 8 gives 15 by 15, which is 225 tiles.
    for (int a = -2; a <= q + 4; ++a)
        for (int b = -2; b <= q + 4; ++b) {
            ++tiles;
            const int originX = roundEven(double(a) * S / q), originY = roundEven(double(b) * S / q);
            int jx = 0, jy = 0;
            // The random kinds shift each tile either way by up to a quarter of the stroke's
            // scaled extent in each axis.
            if (k == 2 || k == 3) {
                const int sx = support.rnd(100) <= 50 ? 1 : -1;
                const int sy = support.rnd(100) <= 50 ? 1 : -1;
                jx = sx * support.rnd(roundEven(spanX / 4.0 * d));
                jy = sy * support.rnd(roundEven(spanY / 4.0 * d));
            }
            // The brick kinds shift every even row half a step right; b % 2 is also 0 for b = -2.
            if ((k == 1 || k == 3) && b % 2 == 0)
                jx += roundEven(double(S) / q / 2);
            // Tiles are counted even when there is no stroke to draw.
            if (count == 0)
                continue;
            // The first point of each tile lands on the tile's origin plus its shifts.
            const int x0 = roundEven(board.StrokeX[0] * d), y0 = roundEven(board.StrokeY[0] * d);
            const auto image = [&](int i) {
                return QPoint(roundEven(board.StrokeX[size_t(i)] * d) - x0 + originX + jx,
                              roundEven(board.StrokeY[size_t(i)] * d) - y0 + originY + jy);
            };
            const QPoint start = image(0);
            canvas.moveTo(start.x(), start.y());
            // Only every third point after the first is joined (indices 2, 5, 8, ...), so the last
            // one or two points can be left out.
            for (int i = 2; i < count; i += 3) {
                const QPoint to = image(i);
                canvas.lineTo(to.x(), to.y());
            }
        }
    board.tiles = tiles;
    session.host->showResult(session.DrawBitmap);
    session.host->fitZoom();
    return tiles;
}

// Reads one stroke per line of space-separated x,y integer pairs, up to 16 MiB. Blank lines and
// lines starting with # are skipped. Any bad pair fails the whole file, with a 1-based line number
// and at most 40 bytes of the pair.
Result<std::vector<std::vector<QPoint>>> readStrokeFile(const QString &path)
{
    constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    const QString name = printableText(QFile::encodeName(QFileInfo(path).fileName()));
    // Devices and pipes are refused without waiting for them; the message names the file.
    Result<QByteArray> read = readRegularFile(path, kMaxBytes);
    if (!read)
        return Status::error(printableText(read.message().toUtf8()));
    QByteArray bytes = read.take();
    // Editors on some systems start a UTF-8 text with a byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    std::vector<std::vector<QPoint>> strokes;
    // trimmed() below also removes a trailing carriage return, so CRLF files read the same.
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        std::vector<QPoint> stroke;
        // simplified() turns tabs and runs of spaces into single spaces, so any whitespace
        // separates pairs, and every kept line yields at least one point.
        for (const QByteArray &pair : line.simplified().split(' ')) {
            const QList<QByteArray> xy = pair.split(',');
            bool okX = false, okY = false;
            const int x = xy.size() == 2 ? xy[0].toInt(&okX) : 0;
            const int y = xy.size() == 2 ? xy[1].toInt(&okY) : 0;
            if (!okX || !okY)
                return Status::error(QStringLiteral("%1, line %2: \"%3\" is not a point x,y")
                                         .arg(name)
                                         .arg(n + 1)
                                         .arg(printableText(pair.left(40))));
            stroke.emplace_back(x, y);
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

// Writes the format that readStrokeFile reads, header line first. An empty stroke becomes a blank
// line, which reading skips.
QByteArray strokeFileText(const std::vector<std::vector<QPoint>> &strokes)
{
    QByteArray text = "# strokes in board pixels, one stroke a line of x,y points\n";
    for (const std::vector<QPoint> &stroke : strokes) {
        QByteArrayList points;
        for (const QPoint &p : stroke)
            points << QByteArray::number(p.x()) + ',' + QByteArray::number(p.y());
        text += points.join(' ') + '\n';
    }
    return text;
}

// Replays strokes through the pointer handlers and returns how many points were left out at the
// point limit.
int drawStrokes(Session &session, const std::vector<std::vector<QPoint>> &strokes)
{
    BoardState &board = boardState(session);
    // The free drawing and the manual pattern keep every stroke in one buffer, whose lines each mouse-up
    // draws again from the first point: drawn once at the end instead, the picture is the same (the
    // lines of a longer buffer cover those of a shorter one) and the cost follows the points. The
    // kaleidoscope empties the buffer at each stroke, so each stroke's lines are drawn at its end.
    const bool oneBuffer = !kaleidoscope(session);
    int leftOut = 0;
    for (const std::vector<QPoint> &stroke : strokes) {
        // An empty stroke is skipped without opening a stroke.
        if (stroke.empty())
            continue;
        BoardMouseDown(session, stroke.front());
        // Read after BoardMouseDown, because code 9 resets pointsLeftOut there.
        const int before = board.pointsLeftOut;
        for (const QPoint &p : stroke)
            BoardMouseMove(session, p); // clipped to the board there
        leftOut += board.pointsLeftOut - before;
        // Ends the stroke by hand without calling RenderLines, which runs once at the end.
        if (oneBuffer) {
            board.StrokeActive = false;
            if (!board.strokes.empty() && board.strokes.back().empty())
                board.strokes.pop_back();
        } else {
            BoardMouseUp(session);
        }
    }
    if (oneBuffer)
        RenderLines(session);
    return leftOut;
}

} // namespace tg::geometry
