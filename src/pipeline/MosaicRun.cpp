#include "pipeline/MosaicRun.h"

#include "geometry/DrawingBoard.h"
#include "geometry/MotifGenerator.h"
#include "geometry/Generators.h"
#include "geometry/SmartGrid.h"
#include "geometry/BrokenGlass.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/ColourMatching.h"
#include "pipeline/Effects.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/PictureOps.h"
#include "raster/Canvas.h"
#include "raster/LargeAllocator.h"
#include "raster/Numbers.h"
#include "raster/Parallel.h"
#include "raster/PictureFile.h"
#include "session/PatternColour.h"
#include "session/RegionLabelling.h"
#include "session/SaveFolder.h"
#include "session/Session.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>
#include <new>
#include <stdexcept>

namespace tg::pipeline {

using session::ControlModel;
using session::CropRectangle;
using session::MessageType;
using session::PatternColour;
using session::RunSender;
using session::Session;

using raster::Canvas;
using raster::Picture;

namespace {

const QString kUpdateBtn = QStringLiteral("UpdateBtn");

// The crop of ResizeResult for the grid's (or the video frame's) proportions.
float cropRatio(const Session &session)
{
    const session::GridState &g = session.grid;
    if (session.VideoRendering && session.VideoFrameHeight > 0)
        return float(session.VideoFrameWidth) / float(session.VideoFrameHeight);
    return float(g.GridCols) / float(g.GridRows);
}

// The part of a canvas of W x H that ResizeResult keeps: the grid's (or the video frame's) proportions,
// centred. It may reach outside the canvas for extreme proportions.
CropRectangle keptOfCanvas(const Session &session, int W, int H)
{
    const float r = cropRatio(session);
    if (r >= 1) {
        const int T = roundEven(H * (1 - 1 / double(r)) / 2);
        return {0, T, W, T + roundEven(W / double(r))};
    }
    const int L = roundEven(W * (1 - double(r)) / 2);
    return {L, 0, L + roundEven(H * double(r)), H};
}

bool insideCanvas(const CropRectangle &kept, int W, int H)
{
    return kept.Left >= 0 && kept.Top >= 0 && kept.Right <= W && kept.Bottom <= H && kept.Left <= kept.Right &&
           kept.Top <= kept.Bottom;
}

// The lines of the quads without pattern colours: black lines on white set the same pixels whatever
// order they are drawn in. The lines that stay within one band of rows are drawn band by band on all
// cores, the few that cross from one band to another after them. Returns false when an abort stopped it.
template <typename Node>
bool drawLinesInBands(Session &session, Canvas &canvas, QPoint origin, const Node &node, bool showGauge)
{
    const session::GridState &g = session.grid;
    Picture &picture = canvas.picture();
    const int N = g.NodeCountX;
    const int M = g.NodeCountY;
    if (showGauge)
        session.setGauge(session.ColourCounter); // the gauge follows the colour counter, which stays
    const int pen = canvas.penWidth();
    const int reach = pen + 2; // how far past its end points a line may set pixels
    const int H = picture.height();
    const int bands = std::max(1, std::min(raster::workerCount(), H / 64));
    const int bandHeight = std::max(1, (H + bands - 1) / bands);
    // Each row's band, looked up instead of divided out for every line.
    std::vector<uint16_t> bandOfRow(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y)
        bandOfRow[size_t(y)] = uint16_t(y / bandHeight);
    // The band a line stays in, bands when it crosses into another one, -1 when it misses the picture.
    const auto bandOf = [&](QPoint a, QPoint b) {
        const int top = std::min(a.y(), b.y()) - origin.y() - reach;
        const int bottom = std::max(a.y(), b.y()) - origin.y() + reach;
        if (bottom < 0 || top >= H)
            return -1;
        const int first = bandOfRow[size_t(std::max(top, 0))], last = bandOfRow[size_t(std::min(bottom, H - 1))];
        return first == last ? first : bands;
    };
    // The nodes rounded once, column by column, for all the bands (a poster has millions: the table
    // is left as it comes and written on all cores).
    struct Rounded
    {
        int x;
        int y;
        operator QPoint() const { return QPoint(x, y); }
    };
    const size_t column = size_t(M) + 1;
    std::vector<Rounded, raster::LargeAllocator<Rounded>> nodes((size_t(N) + 1) * column);
    raster::parallelFor(1, N + 1, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            for (int j = 1; j <= M; ++j) {
                const QPoint p = node(i, j);
                nodes[size_t(i) * column + size_t(j)] = {p.x(), p.y()};
            }
    });
    // The lines that cross from one band into another, end to end, as the first band meets them.
    std::vector<std::pair<QPoint, QPoint>> crossings;
    const auto ownCanvas = [&] {
        Canvas own(picture);
        own.setLineOrigin(origin);
        own.setPen(canvas.penColour(), pen);
        return own;
    };
    std::atomic<bool> aborted{false};
    const auto draw = [&](int band) {
        Canvas own = ownCanvas();
        for (int i = 2; i <= N; ++i) {
            // Band 0 is the calling thread's, and only it gives the window its chances: as many in
            // every run, however the other bands are shared out.
            if (band == 0)
                session.processEvents();
            if (aborted || session.abortRequested()) {
                aborted = true;
                return;
            }
            const Rounded *here = nodes.data() + size_t(i) * column;
            const Rounded *before = here - column;
            for (int j = 2; j <= M; ++j) {
                const QPoint corner = here[j];
                const QPoint above = here[j - 1];
                const QPoint left = before[j];
                const int fromAbove = bandOf(above, corner), fromLeft = bandOf(left, corner);
                if (fromAbove == band)
                    own.line(above.x(), above.y(), corner.x(), corner.y());
                else if (fromAbove == bands && band == 0)
                    crossings.emplace_back(above, corner);
                if (fromLeft == band)
                    own.line(left.x(), left.y(), corner.x(), corner.y());
                else if (fromLeft == bands && band == 0)
                    crossings.emplace_back(left, corner);
            }
        }
    };
    picture.detach(); // drawn from several threads
    raster::parallelFor(
        0, bands,
        [&](int first, int last) {
            for (int band = first; band < last; ++band)
                draw(band);
        },
        1);
    if (aborted)
        return false;
    Canvas own = ownCanvas();
    for (const auto &[from, to] : crossings)
        own.line(from.x(), from.y(), to.x(), to.y());
    return true;
}

// Draws and fills the quads of the node-grid geometries. Returns false when an abort stopped it.
// Without pattern colours only the part ResizeResult keeps is drawn (windowed is then set): the
// lines land on the same pixels, and the crop needs neither the rest of the square nor a copy. With
// pattern colours every quad is filled as it is closed, and a fill may run through the part cut away.
bool drawQuadGrid(Session &session, bool &windowed)
{
    session::GridState &g = session.grid;
    ControlModel &ui = session.controls;
    Picture &picture = session.ResultBitmap;

    const bool patternColours = ui.checked(QStringLiteral("PatternColors"));
    const CropRectangle kept = keptOfCanvas(session, g.CanvasWidth, g.CanvasHeight);
    windowed = !patternColours && insideCanvas(kept, g.CanvasWidth, g.CanvasHeight);
    const QPoint origin = windowed ? QPoint(kept.Left, kept.Top) : QPoint();
    if (windowed) {
        session.CropRect = kept;
        picture.reset(kept.Right - kept.Left, kept.Bottom - kept.Top, raster::kWhite);
    } else {
        picture.reset(g.CanvasWidth, g.CanvasHeight, raster::kWhite);
    }
    Canvas canvas(picture);
    canvas.setLineOrigin(origin);
    canvas.setPen(raster::kBlack, roundEven(ui.value(QStringLiteral("LineSpin"))));
    session.resultPenWidth = roundEven(ui.value(QStringLiteral("LineSpin")));
    // The outline closes the quads of the outer rows and columns. Its inside is white already, so only
    // the outline is drawn: filling it again would be one more pass over the whole picture.
    canvas.setBrushClear();
    canvas.rectangle(-origin.x(), -origin.y(), g.CanvasWidth - origin.x(), g.CanvasHeight - origin.y());
    canvas.setBrush(raster::kWhite);

    const int N = g.NodeCountX;
    const int M = g.NodeCountY;
    if (!session.VideoRendering)
        session.setGaugeMaximum(N * M);
    const float scheme = float(ui.value(QStringLiteral("Colorspin")));
    const bool showGauge = !session.VideoRendering && N * M > 500;

    auto node = [&g](int i, int j) { return QPoint(roundEven(g.NodeX(i, j)), roundEven(g.NodeY(i, j))); };
    if (!patternColours)
        return drawLinesInBands(session, canvas, origin, node, showGauge);
    int gaugeShown = -1; // the gauge follows the colour counter, which moves only with pattern colours
    for (int i = 2; i <= N; ++i) {
        for (int j = 2; j <= M; ++j) {
            const QPoint corner = node(i, j);
            const QPoint above = node(i, j - 1);
            const QPoint left = node(i - 1, j);
            canvas.line(above.x(), above.y(), corner.x(), corner.y());
            canvas.line(left.x(), left.y(), corner.x(), corner.y());
            if (patternColours) {
                canvas.setBrush(PatternColour(session, scheme));
                canvas.floodFill(roundEven(g.CellSeedX(i, j)), roundEven(g.CellSeedY(i, j)), raster::kBlack);
            }
            session.processEvents();
            if (session.abortRequested())
                return false;
            if (showGauge && session.ColourCounter != gaugeShown) {
                gaugeShown = session.ColourCounter;
                session.setGauge(gaugeShown);
            }
        }
    }
    return true;
}

void whiteGrid(Picture &picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        uint8_t *p = picture.row(y);
        for (size_t k = 0; k < picture.rowBytes(); k += 3)
            if ((p[k] | p[k + 1] | p[k + 2]) == 0)
                p[k] = p[k + 1] = p[k + 2] = 255;
    }
}

} // namespace


void SetBasicSize(Session &session)
{
    const Picture &source = session.SourceBitmap;
    if (source.height() == 0)
        return;
    if (source.width() == 0) {
        // The text pattern was switched off: no picture to fit, so the grid keeps the size it
        // had and the run shows its wire frame.
        if (!session.Busy)
            CreateMosaic(session, RunSender::Control);
        return;
    }
    ControlModel &ui = session.controls;
    session::GridState &g = session.grid;
    g.CellSize = uint8_t(std::clamp(roundEven(ui.value(QStringLiteral("SpinEdit5"))), 5, 100));
    const int paper = std::clamp(ui.intValue(QStringLiteral("PaperBox")), 0, 5);
    const int S = kPaperSizes[paper].shortSide;
    const int L = kPaperSizes[paper].longSide;
    const int W = source.width();
    const int H = source.height();
    if (W > H) {
        g.GridCols = L / g.CellSize - 1;
        g.GridRows = S / g.CellSize - 1;
    } else {
        g.GridCols = S / g.CellSize - 1;
        g.GridRows = L / g.CellSize - 1;
    }
    if (double(g.GridCols) / g.GridRows >= double(W) / H)
        g.GridCols = roundEven(double(W) / H * g.GridRows);
    else
        g.GridRows = roundEven(double(H) / W * g.GridCols);
    // A very flat or narrow picture could round one count to 0; a grid needs a cell each way.
    g.GridCols = std::max(g.GridCols, 1);
    g.GridRows = std::max(g.GridRows, 1);

    session.sizeEstimateMb =
        float((g.CellSize * g.GridCols / 1000.0) * (g.CellSize * g.GridRows / 1024.0) * 3);
    session.SizeText = sizeText(session.sizeEstimateMb);
    ui.setCaption(QStringLiteral("SizePanel"), session.SizeText);
    if (!session.Busy)
        CreateMosaic(session, RunSender::Control);
}

void AbortCreate(Session &session)
{
    session.run->requestAbort();
    session.processEvents();
}

void CreateMosaic(Session &session, RunSender sender)
{
    if (!session.FormReady || session.Busy)
        return;
    if (session.runDispatcher) {
        // The desktop runs the mosaic off its user-interface thread; it calls createMosaicNow there.
        session.runDispatcher(sender);
        return;
    }
    createMosaicNow(session, sender);
}

namespace {

void runMosaic(Session &session, RunSender sender);

// A run that failed half-way (out of memory on a huge grid, say) ends like an aborted one: the
// program goes on, the update button is the update button again and the user is told why.
void endFailedRun(Session &session, const QString &why)
{
    session.Busy = false;
    session.updateButtonAborts = false;
    session.lastNotice = why;
    ControlModel &ui = session.controls;
    ui.setCaption(kUpdateBtn, session.texts.caption(4));
    ui.setValueSilently(QStringLiteral("PageControl0"), 0);
    session.showStatusText(why);
    session.setGauge(0);
    session.host->showMessage(MessageType::Error, why);
}

} // namespace

void createMosaicNow(Session &session, RunSender sender)
{
    if (!session.FormReady || session.Busy)
        return;
    try {
        runMosaic(session, sender);
    } catch (const std::bad_alloc &) {
        const session::GridState &g = session.grid;
        endFailedRun(session, QStringLiteral("There is not enough memory for a mosaic of %1 x %2 cells of %3 "
                                             "pixels. Choose a larger grid size or a smaller paper size.")
                                  .arg(g.GridCols)
                                  .arg(g.GridRows)
                                  .arg(g.CellSize));
    } catch (const std::exception &e) {
        endFailedRun(
            session,
            QStringLiteral("The mosaic could not be made: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

namespace {

void runMosaic(Session &session, RunSender sender)
{
    session.Busy = true;
    session.cellMap = {}; // the colour matching makes it again for this run
    session.run->clearAbort();
    session.lastNotice.clear();
    session.startRandomRun();
    ControlModel &ui = session.controls;
    const int code = session.grid.GeometryType;

    bool gridPhase = true;
    if (const auto own = session.ownModes.find(code); own != session.ownModes.end() && own->second.run) {
        // The mode draws its own result (pendulum drawings, bricks); the update button aborts it meanwhile.
        if (!session.VideoRendering) {
            ui.setCaption(kUpdateBtn, session.texts.message(5));
            session.updateButtonAborts = true;
        }
        own->second.run(session);
        if (!session.VideoRendering)
            session.resultUnfinished = session.abortRequested();
        if (!session.VideoRendering) {
            ui.setCaption(kUpdateBtn, session.texts.caption(code == 15 || code == 16 ? 178 : 4));
            session.updateButtonAborts = false;
        }
        gridPhase = false;
    } else if (code == 9 || code == 10) {
        // The kaleidoscope and the free drawing take a run only from the update button; a stroke submits
        // its lines itself.
        gridPhase = sender == RunSender::UpdateButton;
    } else if (code == 11) {
        geometry::TileManualPattern(session);
    } else if (code == 14) {
        tileGeneratorMotif(session);
    } else if (code == 12) {
        // The smart grid paints its own result.
        geometry::SubmitSmartGrid(session);
        gridPhase = false;
    } else if (code == 13) {
        // The broken glass lays its own pieces.
        makeBrokenGlass(session);
        gridPhase = false;
    }

    if (gridPhase) {
        if (ui.checked(QStringLiteral("WhiteGrid")) && ui.checked(QStringLiteral("GridShow")))
            ui.setChecked(QStringLiteral("GridShow"), false);
        if (!session.VideoRendering) {
            ui.setCaption(kUpdateBtn, session.texts.message(5));
            session.updateButtonAborts = true;
            session.processEvents();
        }
        if (isBoardCode(code))
            SubmitKaleBitmap(session, false);
        // Without an output size (no picture since the start) there is nothing to build on.
        if (session.grid.CellSize != 0) {
            ShowGrid(session);
            if (!ui.checked(QStringLiteral("FrameOnly")))
                MatchColors(session, session.ResultBitmap);
        }
        // An aborted run still shows (and saves) how far it got, and says so.
        const bool aborted = !session.VideoRendering && session.abortRequested();
        if (!session.VideoRendering)
            session.resultUnfinished = aborted;
        if (!(session.VideoRendering && !ui.checked(QStringLiteral("ShowPreview"))))
            session.host->showResult(session.ResultBitmap);
        if (session.VideoRendering && session.videoFrameMade)
            session.videoFrameMade(session);
        session.host->fitZoom();
        if (ui.checked(QStringLiteral("AutoSave")) && !session.ResultBitmap.isEmpty()) {
            const QString path = QDir(session.folders.pictures).filePath(QStringLiteral("Result.jpg"));
            session::makeFolderOf(path);
            const Status saved =
                raster::writePictureFile(path, session.ResultBitmap, raster::PictureFormat::Jpeg, 100);
            if (!saved)
                session.host->showMessage(MessageType::Error, saved.message());
        }
        if (!session.VideoRendering) {
            ui.setCaption(kUpdateBtn, session.texts.caption(4));
            session.showStatus(10);
            if (aborted)
                session.showStatusText(QStringLiteral("Unfinished (aborted): press F5 or \"%1\" to make it whole")
                                           .arg(session.texts.caption(4)));
            session.updateButtonAborts = false;
            // Open strokes leave the board's mosaic nearly blank; say why instead of "Ready".
            if (!aborted && (code == 9 || code == 10))
                (void)sayWhenStrokesCloseNoShape(session);
            // Without a shape the generator leaves a white picture; say why instead of "Ready".
            if (code == 14 && !geometry::anyMotifSlotActive(session))
                session.showStatusText(QStringLiteral("No shape slot is on: tick one to draw a motif"));
        }
    }
    session.Busy = false;
}

} // namespace

QString sizeText(float mb)
{
    return session::sizeText(mb);
}

namespace {

// The size of the result a whole run leaves on a square canvas of this side: the crop, then the colour
// matching's trim of one pixel on the right and at the bottom.
QSize resultSizeOfRun(const Session &session, int side)
{
    const float r = cropRatio(session);
    QSize size = r >= 1 ? QSize(side, roundEven(side / double(r))) : QSize(roundEven(side * double(r)), side);
    if (session.PictureLoaded && !session.controls.checked(QStringLiteral("FrameOnly")))
        size = QSize(std::max(0, size.width() - 1), std::max(0, size.height() - 1));
    return size;
}

} // namespace

void ShowGrid(Session &session)
{
    session::GridState &g = session.grid;
    ControlModel &ui = session.controls;
    if (!session.VideoRendering)
        session.showStatus(1);
    session.processEvents();

    const int N = std::max(g.GridCols + 1, g.GridRows + 1);
    g.NodeCountX = g.NodeCountY = N;
    g.CanvasWidth = g.CanvasHeight = g.CellSize * N;
    // The offsets scale with the picture the previous run left. Before the first run, that is the result
    // this run will leave, so a single run (the batch renderer) centres where later runs of the window do.
    const QSize base = session.ResultBitmap.isEmpty()
                           ? resultSizeOfRun(session, g.CanvasWidth)
                           : QSize(session.ResultBitmap.width(), session.ResultBitmap.height());
    const int baseWidth = base.width();
    const int baseHeight = base.height();
    g.CentreOffsetX = roundEven(baseWidth * ui.intValue(QStringLiteral("TrackBarP3")) / 100.0);
    g.CentreOffsetY = -roundEven(baseHeight * ui.intValue(QStringLiteral("TrackBarP4")) / 100.0);
    g.prepareNodes(N);

    const int code = g.GeometryType;
    if (const geometry::Generator generate = geometry::generatorFor(code))
        generate(session);
    bool windowed = false;
    if (geometry::isNodeGridGeometry(code)) {
        if (!drawQuadGrid(session, windowed))
            return;
    }
    if (ui.checked(QStringLiteral("WhiteGrid")) && ui.checked(QStringLiteral("PatternColors")))
        whiteGrid(session.ResultBitmap);
    if (windowed) {
        // Drawn as the crop already.
        if (!session.VideoRendering)
            session.showStatus(20);
        session.processEvents();
    } else {
        ResizeResult(session, session.ResultBitmap);
    }
    if (ui.checked(QStringLiteral("ApplyShade")) && (code == 4 || code == 5))
        TubeShading(session, session.ResultBitmap);
    if (!session.VideoRendering)
        session.setGauge(0);
}

void ResizeResult(Session &session, Picture &picture)
{
    if (!session.VideoRendering)
        session.showStatus(20);
    session.processEvents();
    const int W = picture.width();
    const int H = picture.height();
    const CropRectangle kept = keptOfCanvas(session, W, H);
    session.CropRect = kept;
    if (insideCanvas(kept, W, H))
        picture.cropInPlace(kept.Left, kept.Top, kept.Right, kept.Bottom);
    else
        picture = picture.copy(kept.Left, kept.Top, kept.Right, kept.Bottom);
    if (!session.VideoRendering)
        session.setGauge(0);
}

} // namespace tg::pipeline
