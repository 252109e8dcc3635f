/*
 * Carries out the render command: it checks the arguments, fills in what a project file gives,
 * loads the picture or text, mask and glass into one core session, and runs the mosaic. It then
 * writes the picture, the shapes, the cell table and the tile chart, and can also save a project
 * and print one JSON line of facts. runRender drives the whole path, and loadRenderInput,
 * drawOnBoard and writeShapes are its stages, all working on the same Session. The controls are
 * applied both before loading and after it, because loading resets some of them. Each failure is
 * printed to stderr through fail and comes back as an exit code, which each stage hands straight
 * up as its own return value.
 */
#include "cli/RenderCommand.h"

#include "cli/ConsoleHost.h"
#include "cli/OutputTargets.h"
#include "cli/ProjectOptions.h"
#include "cli/RenderOptions.h"
#include "core/CoreSession.h"
#include "geometry/DrawingBoard.h"
#include "geometry/GeometryFile.h"
#include "geometry/GeometrySetup.h"
#include "geometry/MotifGenerator.h"
#include "geometry/SmartGrid.h"
#include "pendulum/Pendulum.h"
#include "persistence/Folders.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/AtomicFile.h"
#include "raster/PageReuse.h"
#include "raster/PictureFile.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"
#include "vector/MosaicVector.h"
#include "vector/TileChart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

namespace tg::cli {

using session::ControlKind;
using Session = core::CoreSession;

// Converts the text to the local 8-bit encoding and adds the newline; it is used for both stdout
// and stderr.
void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// Prefixes the program's name and returns the code unchanged, so callers can write return
// fail(code, message) in one step.
int fail(ExitCode code, const QString &message)
{
    printLine(stderr, QStringLiteral("trevoglyn-cli: ") + message);
    return code;
}

// Reads with stderr silenced. A read that fails is returned as it is; a damaged read is refused
// unless acceptDamaged is set, and is otherwise returned after a warning is printed.
Result<raster::PictureRead> readInputPicture(const QString &path, bool acceptDamaged)
{
    // Declared outside the braced block so that the silencer's scope ends before any warning below
    // is printed; the ok status is overwritten by the read.
    Result<raster::PictureRead> read = Status::ok();
    {
        StderrSilencer quiet;
        read = raster::readPicture(path);
    }
    if (!read)
        return read;
    if (read->isDamaged() && !acceptDamaged)
        return Status::error(read->damage + QStringLiteral(" (--accept-damaged uses it anyway)"));
    if (read->isDamaged())
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + read->damage);
    return read;
}

namespace {

// --set NAME=VALUE: what the command line says wins over every file.
void applyCommandLineSets(const RenderOptions &o, Session &session)
{
    // The pairs are applied in order, so when the same name is set twice the later value stays.
    // Edit controls keep the raw text, while every other kind is parsed against its control first.
    for (const auto &[name, value] : o.sets) {
        session::Control &c = session.controls.at(name);
        if (c.kind == ControlKind::Edit)
            c.text = value;
        else
            session.controls.setValueSilently(name, *parseControlValue(c, value));
    }
}

void applySets(const RenderOptions &o, Session &session)
{
    // A project first (limited to the ranges, as the window limits them), then what the command line says.
    for (const auto &[name, value] : o.projectSets) {
        // Unlike the command line, a project may name controls that are unknown, not settable or
        // buttons; those are skipped, and a value that does not parse as a number is ignored.
        session::Control *c = session.controls.find(name);
        if (!c || !isSettable(c->kind) || c->kind == ControlKind::Button)
            continue;
        if (c->kind == ControlKind::Edit) {
            c->text = value;
        } else if (const auto v = parseNumber(value)) {
            session.controls.setValueSilently(name, *v);
        }
    }
    // The order is project values, then --paper and --grid-size, then --set, so for example --set
    // PaperBox=... beats --paper.
    if (o.paper)
        session.controls.setValueSilently(QStringLiteral("PaperBox"), *o.paper);
    if (o.gridSize)
        session.controls.setValueSilently(QStringLiteral("SpinEdit5"), *o.gridSize);
    applyCommandLineSets(o, session);
}

// Collects the grid's and pictures' sizes, the crop, the rim, the size text and the elapsed time;
// runRender adds the project, warning, chart and mode keys afterwards.
QJsonObject runFacts(const Session &s, qint64 elapsedMs)
{
    const auto &g = s.grid;
    QJsonObject o;
    o[QStringLiteral("GeometryType")] = g.GeometryType;
    o[QStringLiteral("CellSize")] = g.CellSize;
    o[QStringLiteral("GridCols")] = g.GridCols;
    o[QStringLiteral("GridRows")] = g.GridRows;
    o[QStringLiteral("NodeCountX")] = g.NodeCountX;
    o[QStringLiteral("NodeCountY")] = g.NodeCountY;
    o[QStringLiteral("CanvasWidth")] = g.CanvasWidth;
    o[QStringLiteral("CanvasHeight")] = g.CanvasHeight;
    o[QStringLiteral("CellListTop")] = g.cells.Top;
    // Stored as a four-number array in the order Left, Top, Right, Bottom.
    o[QStringLiteral("CropRect")] =
        QJsonArray{s.CropRect.Left, s.CropRect.Top, s.CropRect.Right, s.CropRect.Bottom};
    o[QStringLiteral("RimWidth")] = s.RimWidth;
    o[QStringLiteral("SourceWidth")] = s.SourceBitmap.width();
    o[QStringLiteral("SourceHeight")] = s.SourceBitmap.height();
    o[QStringLiteral("ResultWidth")] = s.ResultBitmap.width();
    o[QStringLiteral("ResultHeight")] = s.ResultBitmap.height();
    o[QStringLiteral("SizeText")] = s.SizeText;
    o[QStringLiteral("ElapsedMs")] = elapsedMs;
    return o;
}

// Without --picture the pipeline reads the built-in picture from a copy it makes in the
// temporary folder; the user never named that file, so messages speak of the built-in picture.
QString aboutTheDefaultPicture(const QString &message, const Session &session)
{
    // The file the pipeline actually read: the copy in the temporary folder when no picture path
    // is set, otherwise the set path.
    const QString copy = session.PicturePath.isEmpty()
                             ? QDir(session.folders.temporary).filePath(QStringLiteral("TrevoglynSource.jpg"))
                             : session.PicturePath;
    // A message that begins with the copy's path and ": " is treated as the copy not being made.
    // For "/tmp/t/TrevoglynSource.jpg: Permission denied", mid(copy.size() + 2) skips the path and
    // ": " and keeps "Permission denied", which is then reported with the folder's native path.
    if (session.PicturePath.isEmpty() && message.startsWith(copy + QStringLiteral(": ")))
        return QStringLiteral(
                   "the built-in default picture cannot be copied into the temporary folder %1: %2")
            .arg(QDir::toNativeSeparators(session.folders.temporary), message.mid(copy.size() + 2));
    // Every other message keeps its wording, with each mention of the path replaced.
    return QString(message).replace(copy, QStringLiteral("the built-in default picture"));
}

} // namespace

// Builds one line per control that is settable and passes listed. The range column depends on the
// kind, and the default column shows the current value when startValues is set and the default
// value otherwise. The negative field widths pad each column on the right, keeping the columns
// left-aligned.
QString controlLines(const session::Session &session,
                     const std::function<bool(const session::Control &)> &listed, bool startValues)
{
    QString text;
    for (const session::Control *c : session.controls.all()) {
        if (!isSettable(c->kind) || !listed(*c))
            continue;
        QString range;
        switch (c->kind) {
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            range = QStringLiteral("0|1");
            break;
        case ControlKind::ComboBox:
            range = QStringLiteral("0..%1").arg(c->maximum);
            break;
        case ControlKind::ColourShape:
        case ControlKind::ColourPicker:
            range = QStringLiteral("#RRGGBB");
            break;
        case ControlKind::Edit:
            range = QStringLiteral("text");
            break;
        default:
            range = QStringLiteral("%1..%2").arg(c->minimum).arg(c->maximum);
        }
        const QString caption = c->caption.trimmed();
        QString line =
            QStringLiteral("  %1 %2 default %3  %4 %5")
                .arg(c->name, -14)
                .arg(range, -8)
                .arg(c->kind == ControlKind::Edit ? QStringLiteral("\"\"")
                     : (c->kind == ControlKind::ColourShape || c->kind == ControlKind::ColourPicker)
                         ? QStringLiteral("#%1")
                               .arg(uint(startValues ? c->value : c->defaultValue), 6, 16, QLatin1Char('0'))
                               .toUpper()
                         : QString::number(startValues ? c->value : c->defaultValue),
                     -4)
                .arg(caption.isEmpty() ? QString() : QLatin1Char('"') + caption + QLatin1Char('"'), -24)
                .arg(c->hint);
        // When the caption or hint is empty, the padding leaves trailing spaces, and these are cut
        // off.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

// Fixed usage text, then the geometry list, then the control table of a fresh session.
QString renderUsage()
{
    QString text = QStringLiteral(
        "usage: trevoglyn-cli render [--picture FILE] [--geometry CODE] [--paper A5|A4|A3|A2|A1|A0]\n"
        "                            [--grid-size N] [--set NAME=VALUE]... [--mask FILE] [--glass FILE]\n"
        "                            [--text TEXT [--font FAMILY]] [--seed N] [--quality Q] --out FILE "
        "[--info]\n"
        "                            [--accept-damaged] [--strokes FILE] [--drawing FILE] [--geometry-file FILE]\n"
        "                            [--project FILE.prj] [--save-project FILE.prj]\n"
        "                            [--vector FILE.svg|FILE.pdf] [--cells FILE.csv]\n"
        "                            [--tile-chart FILE.pdf [--tile-palette N|FILE] [--tile-size MM]\n"
        "                             [--chart-paper PAPER]]\n\n"
        "Makes a mosaic of the picture (the built-in default picture without --picture) and writes it\n"
        "to FILE as JPEG (quality 100 unless --quality), BMP or PNG, after its extension.\n"
        "--info prints the facts of the run as one JSON object. --seed makes every random choice\n"
        "repeatable (same seed, same picture). A damaged picture (cut short, data missing) is refused\n"
        "unless --accept-damaged is given; then what can be read is rendered, with a warning.\n"
        "Exit status: 0 success, 2 usage error, 3 input, output or memory error, 1 failure of the\n"
        "program itself.\n\n"
        "The drawing boards (9 Kaleidoscope, 10 Free drawing, 11 Manual pattern draw) take their lines from\n"
        "--strokes FILE: one stroke a line of x,y points in board pixels (blank lines and lines starting\n"
        "with # are skipped), as \"Save strokes\" writes them; the free drawing also takes a saved drawing\n"
        "with --drawing FILE. The geometry generator (14) reads its slots from --geometry-file FILE.geo.\n\n"
        "--project FILE.prj starts from a project saved by the window or by --save-project: its mode, controls,\n"
        "strokes and, when it has them, its picture, mask, glass texture, text, sizes and seed; every other\n"
        "option given overrides it. A project saved by this program makes the same picture byte for byte;\n"
        "a picture that changed since is used with a warning (also in --info Warnings).\n"
        "--save-project FILE.prj writes the project of this run.\n\n"
        "--vector FILE.svg|FILE.pdf writes the mosaic as shapes, one per cell in its colour (SVG in the\n"
        "result's pixels, PDF on a page of the paper size): the node grids' quadrilaterals, the spheres'\n"
        "circles, the smart grid's blocks, and for the other geometries traced outlines that share their\n"
        "boundaries exactly;\n"
        "--cells FILE.csv writes the cell table: id (as in the SVG), colour, area in pixels, centre, box.\n"
        "With either of them --out may be left out. Effects over the whole picture are not shapes and are\n"
        "left out (named in --info Warnings). The broken glass's pieces are pictures under clip paths.\n"
        "--tile-chart FILE.pdf writes a chart for laying the mosaic by hand in tiles: a cover with the mosaic\n"
        "in the tiles' colours, its size and the count of tiles of each colour, then the mosaic cut into pages\n"
        "at print scale, each cell outlined and numbered with its tile. --tile-palette N reduces the colours\n"
        "to N tiles (2..64, default 16); --tile-palette FILE takes the tile colours of a list, one\n"
        "name,#rrggbb per line. --tile-size MM is the side of a tile (one grid cell; default 10);\n"
        "--chart-paper A5..A0, Letter or Legal the pages' paper (default A4). With --cells the table gains\n"
        "the tile of each cell. Not for the broken glass.\n\n"
        "Geometries (--geometry takes the code or the name):\n");
    const QStringList names = session::builtInGeometryNames();
    // The index is the code that --geometry takes, right-aligned in two places.
    for (int i = 0; i < names.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(i, 2).arg(names[i]);
    text += QStringLiteral("\nControls for --set (name, range, default, caption, what it does):\n");
    // A session of every table, with its value labels filled in, so captions read as the window's.
    Session session;
    session.refreshValueLabels();
    text += controlLines(session, [&](const session::Control &c) {
        // Pendulum controls are left out except MultSpin, the same filter takeFromProject uses on
        // a project's controls.
        return !pendulum::isPendulumControl(session, c.name) || c.name == QLatin1String("MultSpin");
    });
    return text;
}

// Returns kSuccess, or the exit code of the first failure; the session's controls and pictures are
// set up for the run.
int loadRenderInput(const RenderOptions &o, Session &session, ConsoleHost &host)
{
    // Applied before loading so that loading sees them; for example, a --set of GlassFX decides
    // below whether the default glass is read.
    applySets(o, session);

    // Damaged pictures are refused unless asked for. The picture is read once, here, and handed to
    // the pipeline; the mask and the glass are read again where they are loaded.
    std::optional<raster::PictureRead> picture;
    // Each given input is read before anything is loaded, so a damaged or unreadable mask stops
    // the run before the picture is loaded. Only the picture's read is kept.
    const QString *inputs[] = {&o.picture, &o.mask, &o.glass};
    for (const QString *input : inputs) {
        if (input->isEmpty())
            continue;
        auto read = readInputPicture(*input, o.acceptDamaged);
        if (!read)
            return fail(kInputError, read.message());
        // The pointer comparison tells which option this input came from.
        if (input == &o.picture)
            picture = std::move(*read);
    }

    // The glass texture shows only on the spheres' cells with the glass effect: without it, the
    // built-in one is not read (that would load every image plugin Qt has, for a JPEG run).
    Status glass = Status::ok();
    if (!o.glass.isEmpty() || session.controls.checked(QStringLiteral("GlassFX"))) {
        StderrSilencer quiet;
        glass = o.glass.isEmpty() ? pipeline::loadDefaultGlass(session)
                                  : pipeline::loadGlassFile(session, o.glass);
    }
    if (!glass)
        return fail(kInputError, glass.message());

    // The text replaces the picture as the source. --text-font style settings from the project
    // come first, then a colour, then --font changes only the family.
    if (o.text) {
        session.controls.at(QStringLiteral("Edit1")).text = *o.text;
        session.controls.setValueSilently(QStringLiteral("UseText"), 1);
        if (!o.textFont.isEmpty())
            session.textFont.fromString(o.textFont);
        if (o.textColour)
            session.textColour = raster::Rgb::fromHex(*o.textColour);
        if (!o.font.isEmpty())
            session.textFont.setFamily(o.font);
        session.TextPattern = true;
        if (!pipeline::CreateTextBitmap(session))
            return fail(kInputError,
                        host.messages.value(0, QStringLiteral("the text picture cannot be made")));
        session.SourceBitmap = session.TextBitmap;
    } else if (o.picture.isEmpty()) {
        // With neither text nor a picture, the built-in picture is extracted, and its error
        // messages are reworded to name it rather than the temporary copy.
        if (const Status extracted = pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0"));
            !extracted)
            return fail(kInputError, aboutTheDefaultPicture(extracted.message(), session));
    } else {
        session.PicturePath = o.picture;
    }
    Status loaded = Status::ok();
    {
        StderrSilencer quiet;
        // The picture read above is handed over so the file is not read twice; with text there is
        // no such read, and LoadPicture works from the session alone.
        loaded = picture && !o.text ? pipeline::LoadPicture(session, std::move(*picture))
                                    : pipeline::LoadPicture(session);
        // The mask is loaded only once the picture has loaded, still under the silencer.
        if (loaded && !o.mask.isEmpty())
            loaded = pipeline::loadMaskFile(session, o.mask);
    }
    if (!loaded)
        return fail(kInputError, o.picture.isEmpty() && !o.text
                                     ? aboutTheDefaultPicture(loaded.message(), session)
                                     : loaded.message());
    // Loading resets some controls for a new picture; what the command line asked for wins.
    applySets(o, session);
    return kSuccess;
}

// The drawing boards: the board of the picture's size, the strokes (or a saved drawing) drawn on it as
// the mouse would, then one run as the update button makes it.
int drawOnBoard(const RenderOptions &o, Session &session, QStringList &warnings)
{
    const int code = session.grid.GeometryType;
    session.Busy = true; // sizes only; the run follows below
    pipeline::SetBasicSize(session);
    session.Busy = false;
    // The board is prepared and emptied before any stroke is drawn, so only this run's strokes end
    // up on it.
    geometry::PrepareBoard(session);
    geometry::EraseKaleidoscope(session);
    if (!o.strokes.isEmpty() || o.projectStrokes) {
        // takeFromProject fills projectStrokes only when --strokes is empty, so at most one source
        // is used; wrapping the stored strokes in a Result lets both paths share the check below.
        auto strokes = o.projectStrokes ? Result<std::vector<std::vector<QPoint>>>(*o.projectStrokes)
                                        : geometry::readStrokeFile(o.strokes);
        if (!strokes)
            return fail(kInputError, strokes.message());
        // drawStrokes returns how many points did not fit. The kaleidoscope (9) limits each stroke
        // and the other boards the total, so the wording differs; the message names the stroke
        // file, or "the project".
        if (const int leftOut = geometry::drawStrokes(session, *strokes); leftOut > 0) {
            warnings << (code == 9 ? QStringLiteral("%1: a stroke holds more than %2 points; %3 points were left out")
                                   : QStringLiteral("%1: the strokes hold more than %2 points; the last %3 were "
                                                    "left out"))
                            .arg(o.strokes.isEmpty() ? QStringLiteral("the project") : o.strokes)
                            .arg(geometry::kMaxStrokePoints)
                            .arg(leftOut);
            printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + warnings.back());
        }
    } else if (code == 9 && !o.projectKaleidoscope.empty()) {
        geometry::restoreKaleidoscopeStroke(session, o.projectKaleidoscope);
    }
    if (!o.geometryFile.isEmpty()) {
        // Only the generic reading error gets the file's path put in front of it; other messages
        // are passed on as they are.
        if (const Status read = geometry::readGeometryFile(session, o.geometryFile); !read)
            return fail(kInputError, read.message() == geometry::geometryReadingError()
                                         ? QStringLiteral("%1: %2").arg(o.geometryFile, read.message())
                                         : read.message());
        // The file sets the generator's slots, arrangement and density; --set still has the last word.
        applyCommandLineSets(o, session);
    }
    // The generator draws its motif at the viewer size, which runRender takes from the project
    // when the project has one.
    if (code == 14)
        geometry::DrawMotif(session, session.viewerSize);
    if (!o.drawing.isEmpty()) {
        // The drawing is first read only to check it for damage, then loaded as the free mask.
        if (auto read = readInputPicture(o.drawing, o.acceptDamaged); !read)
            return fail(kInputError, read.message());
        if (const Status loaded = pipeline::LoadFreeMask(session, o.drawing); !loaded)
            return fail(kInputError, loaded.message());
    }
    // A single run, made as if by the update button.
    pipeline::createMosaicNow(session, session::RunSender::UpdateButton);
    return kSuccess;
}

namespace {

// True when --geometry appears, or when a --set is followed directly by a PatternBox= value;
// takeProject receives it as a test on the arguments.
bool geometryGiven(const QStringList &args)
{
    for (int i = 0; i < args.size(); ++i)
        if (args[i] == QLatin1String("--geometry") ||
            (args[i] == QLatin1String("--set") && i + 1 < args.size() &&
             args[i + 1].startsWith(QLatin1String("PatternBox="))))
            return true;
    return false;
}

// The text of the first control of that name, or an empty string when the project has none, which
// reads the same as an empty value.
QString projectText(const persistence::Project &p, const char *control)
{
    for (const auto &[name, text] : p.controls)
        if (name == QLatin1String(control))
            return text;
    return {};
}

// What a project gives a render that the command line does not say otherwise.
void takeFromProject(RenderOptions &o, const persistence::Project &p, const Session &session)
{
    // Only controls this session can set are kept, and pendulum controls are kept only for
    // MultSpin.
    o.projectSets = projectSets(p, [&](const QString &name) {
        const session::Control *c = session.controls.find(name);
        return c && isSettable(c->kind) &&
               (!pendulum::isPendulumControl(session, name) || name == QLatin1String("MultSpin"));
    });
    if (o.picture.isEmpty() && !o.text) {
        const QString text = projectText(p, "Edit1");
        if (projectText(p, "UseText") == QLatin1String("1") && !text.isEmpty()) {
            o.text = text;
            o.textFont = p.textFont;
            o.textColour = p.textColour;
        } else if (!p.builtInPicture && QFileInfo(p.picture).isFile()) {
            o.picture = p.picture;
        }
    }
    if (o.mask.isEmpty() && QFileInfo(p.mask).isFile())
        o.mask = p.mask;
    if (o.glass.isEmpty() && QFileInfo(p.glass).isFile())
        o.glass = p.glass;
    // Strokes are taken only for the drawing boards other than the generator (14), and only when
    // neither --strokes nor --drawing was given.
    if (pipeline::isBoardCode(o.geometry) && o.geometry != 14 && o.strokes.isEmpty() && o.drawing.isEmpty()) {
        if (p.strokes)
            o.projectStrokes = p.strokes;
        else if (o.geometry == 9 && !p.kaleidoscopeBad)
            o.projectKaleidoscope = p.kaleidoscope;
    }
}

} // namespace

namespace {

// The mosaic as shapes and its cell table. What the result has that shapes do not (effects over the
// whole picture, the glass overlay) is left out, and said in the warnings.
int writeShapes(const RenderOptions &o, Session &session, QStringList &warnings, QJsonObject &chartFacts)
{
    // The cells exist only because runRender set recordCells before the run.
    if (session.cellMap.isEmpty())
        return fail(kInputError, QStringLiteral("the run made no cells to write as shapes"));
    QStringList leftOut;
    // leftOut gathers the names of what the shapes cannot hold, and these go into the warning.
    const vector::VectorMosaic mosaic = vector::shapesOfRun(session, &leftOut);
    if (!leftOut.isEmpty()) {
        warnings << QStringLiteral("the vector output holds the cells only; left out: %1").arg(leftOut.join(QStringLiteral(", ")));
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + warnings.back());
    }
    if (!o.vector.isEmpty()) {
        Result<QByteArray> bytes = QByteArray();
        // The extension decides the format without regard to case: .pdf goes on a page of the
        // run's paper size, and anything else is written as SVG.
        if (o.vector.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            bytes = vector::mosaicPdf(mosaic, vector::runPaperMm(session));
        } else {
            bytes = vector::mosaicSvg(mosaic);
        }
        if (!bytes)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.vector, bytes.message()));
        // Written through writeFileAtomically; its failure is reported with the file's name.
        if (const Status written = writeFileAtomically(o.vector, *bytes); !written)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.vector, written.message()));
    }
    std::optional<vector::TileChart> chart;
    if (!o.tileChart.isEmpty()) {
        // The palette, tile size and chart paper are turned into a request here, so their errors
        // come before any planning.
        Result<vector::TileChartRequest> asked =
            vector::tileChartRequest(o.tileColours, o.tilePaletteFile, o.tileMm, o.chartPaper, session);
        if (!asked)
            return fail(kInputError, asked.message());
        const vector::TileChartRequest &request = *asked;
        Result<vector::TileChart> planned = vector::planTileChart(mosaic, request);
        if (!planned)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.tileChart, planned.message()));
        // The chart is kept beyond this block so the cell table below can give each cell its tile.
        chart = planned.take();
        Result<QByteArray> pdf = vector::tileChartPdf(mosaic, request, *chart);
        if (!pdf)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.tileChart, pdf.message()));
        if (const Status written = writeFileAtomically(o.tileChart, *pdf); !written)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.tileChart, written.message()));
        // These counts appear under TileChart in the --info facts.
        chartFacts[QStringLiteral("Pages")] = chart->pages();
        chartFacts[QStringLiteral("Colours")] = int(chart->colours.size());
        chartFacts[QStringLiteral("Tiles")] = qint64(chart->tileOfCell.size());
    }
    if (!o.cells.isEmpty())
        if (const Status written =
                writeFileAtomically(o.cells, vector::cellTableCsv(mosaic, chart ? &chart->tileOfCell : nullptr));
            !written)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.cells, written.message()));
    return kSuccess;
}

} // namespace

// Returns the exit code. stage ArgumentsChecked stops after every argument and output check,
// before any input is read.
int runRender(const QStringList &arguments, CommandStage stage)
{
    // Help anywhere in the arguments wins over everything else and succeeds.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout, renderUsage());
        return kSuccess;
    }
    // The const arguments are copied so takeProject works on a list of its own.
    QStringList args = arguments;
    ProjectArguments project;
    // A UsageError from the project options ends in the same hint and exit code as other usage
    // errors.
    try {
        if (const int failed = takeProject(args, project, "render", "--geometry", geometryGiven);
            failed != kSuccess)
            return failed;
    } catch (const UsageError &e) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + e.message);
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli render --help'."));
        return kUsageError;
    }
    Session session;
    Result<RenderOptions> parsed = parseRenderArguments(args);
    // A parse failure and a failed geometry or --set check share the one usage path below.
    Status checked = parsed ? applyGeometryAndCheckSets(*parsed, session) : Status::error(parsed.message());
    if (!checked) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + checked.message());
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli render --help'."));
        return kUsageError;
    }
    RenderOptions o = parsed.take();
    if (project.project)
        takeFromProject(o, *project.project, session);
    // Every output path is checked before anything is loaded, so a refused output costs no
    // rendering.
    if (const int refused = checkOutputs(
            "render", {{"--out", o.out},
                       {"--vector", o.vector},
                       {"--cells", o.cells},
                       {"--tile-chart", o.tileChart},
                       {"--save-project", project.save}});
        refused != kSuccess)
        return refused;
    if (stage == CommandStage::ArgumentsChecked)
        return kSuccess;
    reportProjectWarnings(project);

    Console console;
    // The console is attached with the seed first, and seedFromProject is told whether --seed was
    // given.
    console.attach(session, o.seed);
    seedFromProject(session, project, o.seed.has_value());
    // The generator's motif takes the size of the viewer the project was made in.
    if (project.project && project.project->viewer)
        session.viewerSize = *project.project->viewer;
    ConsoleHost &host = console.host;
    ProgressBar &progress = console.progress;

    QElapsedTimer timer;
    // The elapsed time covers loading and the run, but not the writing of outputs.
    timer.start();
    if (const int failed = loadRenderInput(o, session, host); failed != kSuccess)
        return failed;

    // Checked here, after the project's and the command line's controls have been applied to the
    // session.
    if (session.grid.GeometryType == 15 || session.grid.GeometryType == 16)
        return fail(kUsageError, QStringLiteral("the harmonograph and the pantograph are drawn by "
                                                "'trevoglyn-cli pendulum' (see its --help)"));
    const int code = session.grid.GeometryType;
    const bool shapes = !o.vector.isEmpty() || !o.cells.isEmpty() || !o.tileChart.isEmpty();
    // Refused before the run, since a tile chart needs cells of one colour.
    if (!o.tileChart.isEmpty() && code == 13)
        return fail(kUsageError, QStringLiteral("--tile-chart: the broken glass is made of picture pieces, not of "
                                                "tiles of one colour"));
    // Cells are recorded only when some shape output will read them.
    session.recordCells = shapes;
    session.FormReady = true;
    // One run, and only the smart grid, the broken glass and the modes that draw their own result read
    // the picture as loaded again (the run reads the source with its rim): the others let it go before
    // the run, which keeps a poster's peak memory down by a whole picture. Its pages go back to the
    // system on another thread while the run goes on (or here, when there is no thread to be had).
    // When the picture is about the size of the paper, its pages are kept for the result instead (no
    // fresh pages to fault in), and whatever the run did not take goes back after it.
    std::future<void> released;
    // Its destructor releases kept pages on every return path, including the early failure returns
    // below.
    const struct ReleaseKept
    {
        ~ReleaseKept() { raster::releaseKeptPages(); }
    } releaseKept;
    if (code != 12 && code != 13 && !session.ownModes.count(code)) {
        raster::Picture loaded = std::exchange(session.LoadedBitmap, raster::Picture());
        // The paper index is clamped to 0..5 before it indexes kPaperSizes. share is the picture's
        // pixels over the paper's. With a paper of 1000 by 1500 pixels and a picture of 1100 by
        // 1500, share is 1.1, so the pages are kept; at 2000 by 3000 it is 4.0, and the picture is
        // freed instead.
        const int paper = std::clamp(session.controls.intValue(QStringLiteral("PaperBox")), 0, 5);
        const double paperPixels =
            double(pipeline::kPaperSizes[paper].shortSide) * pipeline::kPaperSizes[paper].longSide;
        const double share = double(loaded.width()) * loaded.height() / paperPixels;
        if (share >= 0.8 && share <= 1.2) {
            raster::keepPagesForNext(std::move(loaded));
        } else {
            try {
                // The lambda owns the picture and destroys it on the new thread. If no thread can
                // be started, the lambda is destroyed when async throws, and the picture is freed
                // here. The future's destructor waits for that thread when runRender returns.
                released = std::async(std::launch::async, [picture = std::move(loaded)]() mutable {
                    picture = raster::Picture();
                });
            } catch (const std::system_error &) {
            }
        }
    }
    QStringList warnings;
    if (pipeline::isBoardCode(code)) {
        if (const int failed = drawOnBoard(o, session, warnings); failed != kSuccess)
            return failed;
    } else {
        // For the other modes, SetBasicSize is called with Busy clear, unlike in drawOnBoard, and
        // no other run follows.
        pipeline::SetBasicSize(session);
    }
    // Pages the run did not take go back now rather than at the guard's destruction.
    raster::releaseKeptPages();
    const qint64 elapsed = timer.elapsed();
    progress.finish();

    // A notice left by the run is treated as an input failure, reported after the progress bar has
    // finished.
    if (!session.lastNotice.isEmpty())
        return fail(kInputError, session.lastNotice);
    // The picture is encoded while the shapes are traced: both only read the result.
    std::future<Status> picture;
    if (!o.out.isEmpty())
        picture = std::async(shapes ? std::launch::async : std::launch::deferred, [&o, &session] {
            return raster::writePictureFile(o.out, session.ResultBitmap, o.quality);
        });
    QJsonObject chartFacts;
    const int shaped = shapes ? writeShapes(o, session, warnings, chartFacts) : kSuccess;
    // The picture's write error is reported ahead of any failure from the shapes.
    if (picture.valid())
        if (const Status written = picture.get(); !written)
            return fail(kInputError, written.message());
    if (shaped != kSuccess)
        return shaped;
    // The project is saved only after every requested output was written.
    if (const Status saved = saveProjectArgument(project, session); !saved)
        return fail(kInputError, saved.message());
    if (o.info) {
        QJsonObject facts = runFacts(session, elapsed);
        addProjectFacts(facts, project);
        if (!warnings.isEmpty())
            facts[QStringLiteral("Warnings")] =
                QJsonArray::fromStringList(facts.value(QStringLiteral("Warnings")).toVariant().toStringList() + warnings);
        if (!chartFacts.isEmpty())
            facts[QStringLiteral("TileChart")] = chartFacts;
        if (code == 13) {
            const pipeline::BrokenGlassFacts &glass = pipeline::brokenGlassFacts(session);
            facts[QStringLiteral("Pieces")] = glass.pieces;
            facts[QStringLiteral("PiecesAcross")] = glass.across;
            facts[QStringLiteral("PiecesDown")] = glass.down;
        }
        if (code == 12) {
            QJsonArray blocks;
            const geometry::SmartGridState &smart = geometry::smartGridState(session);
            // Level 0 is skipped, so Blocks starts with level 1.
            for (size_t level = 1; level < smart.blocks.size(); ++level)
                blocks.append(smart.blocks[level]);
            facts[QStringLiteral("Blocks")] = blocks;
        }
        if (pipeline::isBoardCode(code)) {
            const geometry::BoardState &board = geometry::boardState(session);
            // Board runs report the number of drawn points, and the manual pattern (11) and the
            // generator (14) also report their tiles.
            facts[QStringLiteral("StrokePoints")] = qint64(board.DrawnPoints.size());
            if (code == 11 || code == 14)
                facts[QStringLiteral("Tiles")] = board.tiles;
        }
        // Compact JSON keeps the facts on one line.
        printLine(stdout, QString::fromUtf8(QJsonDocument(facts).toJson(QJsonDocument::Compact)));
    }
    return kSuccess;
}

} // namespace tg::cli
