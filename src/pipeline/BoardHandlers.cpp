/*
 * Handles the drawing board, the geometry generator, the smart grid and broken glass, and wires
 * these handlers to the window's controls. Most handlers check session.Busy and FormReady and set
 * Busy while they work, so control changes made during that work do not start them again. Board
 * results pass through SubmitKaleBitmap, which colours a ResultBitmap taken from DrawBitmap, shows
 * it and, when Automatic is checked, starts a mosaic run. Drawings and strokes are saved and
 * loaded through the host's file dialogs and the raster file functions.
 */
#include "pipeline/BoardHandlers.h"

#include "geometry/DrawingBoard.h"
#include "geometry/BrokenGlass.h"
#include "geometry/MotifGenerator.h"
#include "geometry/SmartGrid.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/PictureOps.h"
#include "raster/AtomicFile.h"
#include "raster/PictureFile.h"
#include "session/RegionLabelling.h"
#include "session/Session.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace tg::pipeline {

using session::Control;
using session::MessageType;

// True only for the four geometry codes 9, 10, 11 and 14.
bool isBoardCode(int code)
{
    return code == 9 || code == 10 || code == 11 || code == 14;
}

// With no picture loaded, only PatternColors is set to 1; with a picture, FrameOnly and
// PatternColors both end at 0. Colorize then works on ResultBitmap, so DrawBitmap keeps the bare
// lines. With startRun false, no hint about open strokes is shown and no run starts, whatever
// Automatic holds.
void SubmitKaleBitmap(Session &session, bool startRun)
{
    session::ControlModel &ui = session.controls;
    ui.setValueSilently(QStringLiteral("PatternColors"), 1);
    if (session.PictureLoaded) {
        ui.setValueSilently(QStringLiteral("FrameOnly"), 0);
        ui.setValueSilently(QStringLiteral("PatternColors"), 0);
    }
    session.ResultBitmap = session.DrawBitmap;
    session::Colorize(session, session.ResultBitmap);
    session.host->showResult(session.ResultBitmap);
    if (startRun)
        (void)sayWhenStrokesCloseNoShape(session);
    if (session.PictureLoaded) {
        ui.setEnabled(QStringLiteral("UpdateBtn"), true);
        if (startRun && ui.checked(QStringLiteral("Automatic")))
            CreateMosaic(session, session::RunSender::UpdateButton);
    }
    session.host->fitZoom();
}

// Returns true only when it showed the hint, which needs geometry 9 or 10, no video rendering, and
// at least one stroke on the board.
bool sayWhenStrokesCloseNoShape(Session &session)
{
    const int code = session.grid.GeometryType;
    if ((code != 9 && code != 10) || session.VideoRendering || geometry::boardState(session).strokes.empty())
        return false;
    // The white around the drawing is one region; a few more come from lines that happen to cross.
    if (session.grid.cells.Top > 3)
        return false;
    session.showStatusText(QStringLiteral("Only closed shapes take colour: end a stroke where it began"));
    return true;
}

// Does nothing unless a stroke is in progress. UpdateBtn is turned off first, and SubmitKaleBitmap
// turns it on again only when a picture is loaded.
void boardMouseUp(Session &session)
{
    if (!geometry::boardState(session).StrokeActive)
        return;
    session.controls.setEnabled(QStringLiteral("UpdateBtn"), false);
    geometry::BoardMouseUp(session);
    SubmitKaleBitmap(session, true);
    // The preview comes after the submit, so it shows DrawBitmap as BoardMouseUp left it.
    session.host->showPreview(QStringLiteral("DrawImage"), session.DrawBitmap);
}

// Skipped while another handler holds Busy or before the form is ready. Busy covers the tiling and
// the page switch so that their control changes do not re-enter.
void FreeDensBarChange(Session &session)
{
    if (session.Busy || !session.FormReady)
        return;
    session.refreshValueLabels();
    session.Busy = true;
    geometry::TileManualPattern(session);
    session.controls.setValueSilently(QStringLiteral("PageControl0"), 0);
    session.Busy = false;
}

// The picture file is read before the board is checked, so a read error is reported first. On
// success the drawing is scaled to the board's size, passed through Threshold, and replaces
// DrawBitmap. On any error DrawBitmap is unchanged.
Status LoadFreeMask(Session &session, const QString &path)
{
    Result<raster::Picture> read = raster::readPictureFile(path);
    if (!read)
        return Status::error(read.message());
    if (session.DrawBitmap.isEmpty())
        return Status::error(QStringLiteral("%1: there is no drawing board to load the drawing into; choose "
                                            "\"Free drawing\" first")
                                 .arg(QFileInfo(path).fileName()));
    raster::Picture drawing = std::move(*read);
    ScalePicture(drawing, session.DrawBitmap.width(), session.DrawBitmap.height());
    Threshold(drawing);
    session.DrawBitmap = std::move(drawing);
    session.host->showPreview(QStringLiteral("DrawImage"), session.DrawBitmap);
    session.host->fitZoom();
    return Status::ok();
}

// A cancelled dialog is not an error and returns ok. ".jpg" is added only when the chosen name has
// no suffix, so "lines.png" keeps its name.
Status SaveDrawnLines(Session &session)
{
    if (session.DrawBitmap.isEmpty())
        return Status::error(QStringLiteral("There is no drawing to save yet."));
    const auto choice = session.host->savePictureFile(session.texts.caption(105), session.folders.patterns,
                                                      {QStringLiteral("All patterns files (*.jpg)")});
    if (!choice)
        return Status::ok();
    QString path = choice->path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jpg");
    return raster::writePictureFile(path, session.DrawBitmap, 100);
}

// Follows the same dialog flow as SaveDrawnLines with ".txt". The strokes' text is written
// atomically, and a failure message names the path.
Status SaveStrokes(Session &session)
{
    const geometry::BoardState &board = geometry::boardState(session);
    if (board.strokes.empty())
        return Status::error(QStringLiteral("There are no strokes to save: draw on the board first."));
    const auto choice = session.host->savePictureFile(QStringLiteral("Save strokes"), session.folders.patterns,
                                                      {QStringLiteral("Stroke files (*.txt)")});
    if (!choice)
        return Status::ok();
    QString path = choice->path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    if (const Status written = writeFileAtomically(path, geometry::strokeFileText(board.strokes)); !written)
        return Status::error(QStringLiteral("%1: %2").arg(path, written.message()));
    return Status::ok();
}

// Replaces the board's tiles with the motif as TileMotif tiles it.
void tileGeneratorMotif(Session &session)
{
    geometry::boardState(session).tiles = geometry::TileMotif(session);
}

void UpdateGeometry(Session &session)
{
    // A motif is drawn here only for geometry 14.
    if (session.Busy || !session.FormReady || session.grid.GeometryType != 14)
        return;
    session.Busy = true;
    // The motif is drawn on a picture of the drawing board's size, the viewer's.
    geometry::DrawMotif(session, session.viewerSize);
    // Busy is cleared before the run or the tiling, so this handler's own flag does not block
    // them.
    session.Busy = false;
    if (session.controls.checked(QStringLiteral("Automatic")))
        CreateMosaic(session, session::RunSender::UpdateButton);
    else
        tileGeneratorMotif(session);
}

// The handlers capture a pointer to the session, so the session must outlive the controls that
// hold them. Sliders refresh their labels on each change and do the heavier work only on the last
// change.
void wireBoardHandlers(Session &session)
{
    Session *s = &session;
    session::ControlModel &ui = session.controls;
    for (const char *erase : {"EraseBtn", "EraseBtn2"})
        ui.at(QString::fromLatin1(erase)).onClick = [s](Control &) { geometry::EraseKaleidoscope(*s); };
    ui.at(QStringLiteral("ShowPictArea")).onClick = [s](Control &) { geometry::CreatePictureArea(*s); };
    for (const char *bar : {"FreeDensBar", "FreeSizeBar"}) {
        ui.at(QString::fromLatin1(bar)).onChange = [s](Control &) { s->refreshValueLabels(); };
        ui.at(QString::fromLatin1(bar)).onLastChange = [s](Control &) { FreeDensBarChange(*s); };
    }
    ui.at(QStringLiteral("FreeGeomBox")).onChange = [s](Control &) { FreeDensBarChange(*s); };
    ui.at(QStringLiteral("FreeGeomBox")).onClick = [s](Control &) { FreeDensBarChange(*s); };

    // The generator: every slot control, the arrangement, the density and "Submit" draw the motif again.
    const auto update = [s](Control &) { UpdateGeometry(*s); };
    for (int k = 1; k <= geometry::kMotifSlots; ++k) {
        ui.at(QStringLiteral("CBPat%1").arg(k)).onClick = update;
        ui.at(QStringLiteral("PatBox%1").arg(k)).onClick = update;
        ui.at(QStringLiteral("PatBox%1").arg(k)).onChange = update;
        for (const char *bar : {"LenBar", "IntBar"})
            ui.at(QStringLiteral("%1%2").arg(QLatin1String(bar)).arg(k)).onLastChange = update;
    }
    ui.at(QStringLiteral("GeomBox")).onClick = update;
    ui.at(QStringLiteral("GeomBox")).onChange = update;
    ui.at(QStringLiteral("DensBar")).onLastChange = update;
    ui.at(QStringLiteral("SubmitBtn3")).onClick = update;
    // The earlier Busy value is restored rather than false. A click while another handler is busy
    // therefore leaves that flag set, and UpdateGeometry then returns at once.
    ui.at(QStringLiteral("LuckyBtn")).onClick = [s](Control &) {
        // The slots change one by one without a motif each time; the motif follows once.
        const bool busy = s->Busy;
        s->Busy = true;
        geometry::RandomizeGeometry(*s);
        s->Busy = busy;
        UpdateGeometry(*s);
    };
    ui.at(QStringLiteral("ResetBtn3")).onClick = [s](Control &) { geometry::EraseKaleidoscope(*s); };

    // The smart grid: its sliders show their values and, in automatic mode, the block outlines again;
    // "Submit" paints the blocks.
    for (const char *bar : {"CellSizeBar", "NestBar", "AmountBar", "AccuBar"}) {
        ui.at(QString::fromLatin1(bar)).onChange = [s](Control &) { s->refreshValueLabels(); };
        ui.at(QString::fromLatin1(bar)).onLastChange = [s](Control &) { SmartControl(*s); };
    }
    for (const char *bar : {"SizeBar", "OrientBar", "AngleBar", "RandBar", "RotBar"}) {
        ui.at(QString::fromLatin1(bar)).onChange = [s](Control &) { s->refreshValueLabels(); };
        ui.at(QString::fromLatin1(bar)).onLastChange = [s](Control &) { SizeBarChange(*s); };
    }
    ui.at(QStringLiteral("SpinShade")).onChange = [s](Control &) { SizeBarChange(*s); };
    for (const char *box : {"OutlineBox", "ShadeBox"})
        ui.at(QString::fromLatin1(box)).onClick = [s](Control &) { SizeBarChange(*s); };
    // Does nothing while busy or when the geometry is not 12.
    ui.at(QStringLiteral("Button23")).onClick = [s](Control &) {
        if (!s->Busy && s->grid.GeometryType == 12) {
            geometry::SubmitSmartGrid(*s);
            s->showStatus(10); // the blocks are the mosaic
        }
    };
}

// Per-session storage for the counts of the last broken glass, kept through Session::state.
BrokenGlassFacts &brokenGlassFacts(Session &session)
{
    return session.state<BrokenGlassFacts>();
}

// No mask is used unless FrameBox is checked. A loaded mask comes first; otherwise the first
// picture by name in the masks folder is used, and an empty folder means no mask, with no message.
// A file that does not read gives a warning and no mask. The pieces are laid either way and their
// counts are kept.
void makeBrokenGlass(Session &session)
{
    std::optional<raster::Picture> mask;
    if (session.controls.checked(QStringLiteral("FrameBox"))) {
        if (session.MaskLoaded) {
            mask = session.MaskBitmap;
        } else {
            // The first of the mask strip's pictures.
            const QStringList files = QDir(session.folders.masks)
                                          .entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                                      QStringLiteral("*.png"), QStringLiteral("*.bmp")},
                                                     QDir::Files, QDir::Name);
            if (!files.isEmpty()) {
                const QString path = QDir(session.folders.masks).filePath(files.front());
                Result<raster::Picture> read = raster::readPictureFile(path);
                if (read)
                    mask = std::move(*read);
                else
                    session.host->showMessage(MessageType::Warning,
                                              QStringLiteral("%1\nThe pieces are laid without a mask.").arg(read.message()));
            }
        }
    }
    const geometry::BrokenGlassResult laid = geometry::CreateBrokenGlass(session, mask ? &*mask : nullptr);
    // The pieces, across and down counts of this result replace those of the last run.
    brokenGlassFacts(session) = {laid.pieces, laid.across, laid.down};
}

// The labels always refresh and the gauge is always reset to 0. A run starts only with Automatic
// checked, not busy, and geometry 13.
void SizeBarChange(Session &session)
{
    session.refreshValueLabels();
    if (session.controls.checked(QStringLiteral("Automatic")) && !session.Busy && session.grid.GeometryType == 13)
        CreateMosaic(session, session::RunSender::Control);
    session.setGauge(0);
}

// The analysis runs only with Automatic checked, not busy, and geometry 12; otherwise only the
// labels refresh.
void SmartControl(Session &session)
{
    session.refreshValueLabels();
    if (session.controls.checked(QStringLiteral("Automatic")) && !session.Busy && session.grid.GeometryType == 12)
        geometry::AnalyseSmartGrid(session);
}

} // namespace tg::pipeline
