#include "cli/RenderCommand.h"

#include "cli/ConsoleHost.h"
#include "core/CoreSession.h"
#include "geometry/GeometrySetup.h"
#include "persistence/Folders.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/PictureFile.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <optional>
#include <random>

namespace tg::cli {

using session::ControlKind;
using Session = core::CoreSession;

namespace {

struct Options
{
    QString picture;
    std::optional<int> geometry;
    std::optional<int> paper;
    std::optional<double> gridSize;
    QList<QPair<QString, QString>> sets;
    QString mask;
    QString glass;
    std::optional<QString> text;
    QString font;
    QString out;
    bool info = false;
    std::optional<quint32> seed;
    int quality = 100;
};

struct UsageError
{
    QString message;
};

void printLine(FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

bool isSettable(ControlKind kind)
{
    switch (kind) {
    case ControlKind::TrackBar:
    case ControlKind::SpinEdit:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::ComboBox:
    case ControlKind::Edit:
        return true;
    default:
        return false;
    }
}

std::optional<int> parseGeometry(const QString &value)
{
    bool ok = false;
    const int code = value.toInt(&ok);
    const QStringList names = session::builtInGeometryNames();
    if (ok)
        return code >= 0 && code < names.size() ? std::optional<int>(code) : std::nullopt;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

Options parse(const QStringList &args)
{
    Options o;
    auto next = [&](int &i) -> QString {
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("%1 needs a value").arg(args[i])};
        return args[++i];
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--picture")) {
            o.picture = next(i);
        } else if (a == QLatin1String("--geometry")) {
            const QString v = next(i);
            o.geometry = parseGeometry(v);
            if (!o.geometry)
                throw UsageError{
                    QStringLiteral("unknown geometry \"%1\" (use a code 0..18 or a name)").arg(v)};
        } else if (a == QLatin1String("--paper")) {
            const QString v = next(i).toUpper();
            for (int p = 0; p < int(std::size(pipeline::kPaperSizes)); ++p)
                if (v == QLatin1String(pipeline::kPaperSizes[p].name))
                    o.paper = p;
            if (!o.paper)
                throw UsageError{
                    QStringLiteral("unknown paper size \"%1\" (A5, A4, A3, A2, A1 or A0)").arg(v)};
        } else if (a == QLatin1String("--grid-size")) {
            const QString v = next(i);
            bool ok = false;
            const double size = v.toDouble(&ok);
            if (!ok || size < 5 || size > 100)
                throw UsageError{QStringLiteral("grid size \"%1\" is not a number from 5 to 100").arg(v)};
            o.gridSize = size;
        } else if (a == QLatin1String("--set")) {
            const QString v = next(i);
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            if (eq <= 0)
                throw UsageError{QStringLiteral("--set needs NAME=VALUE, not \"%1\"").arg(v)};
            o.sets.append({v.left(eq), v.mid(eq + 1)});
        } else if (a == QLatin1String("--mask")) {
            o.mask = next(i);
        } else if (a == QLatin1String("--glass")) {
            o.glass = next(i);
        } else if (a == QLatin1String("--text")) {
            o.text = next(i);
        } else if (a == QLatin1String("--font")) {
            o.font = next(i);
        } else if (a == QLatin1String("--out")) {
            o.out = next(i);
        } else if (a == QLatin1String("--seed")) {
            const QString v = next(i);
            bool ok = false;
            const quint32 seed = v.toUInt(&ok);
            if (!ok)
                throw UsageError{
                    QStringLiteral("seed \"%1\" is not a whole number from 0 to 4294967295").arg(v)};
            o.seed = seed;
        } else if (a == QLatin1String("--quality")) {
            const QString v = next(i);
            bool ok = false;
            o.quality = v.toInt(&ok);
            if (!ok || o.quality < 1 || o.quality > 100)
                throw UsageError{QStringLiteral("JPEG quality \"%1\" is not a number from 1 to 100").arg(v)};
        } else if (a == QLatin1String("--info")) {
            o.info = true;
        } else {
            throw UsageError{QStringLiteral("unknown option \"%1\"").arg(a)};
        }
    }
    if (o.out.isEmpty())
        throw UsageError{QStringLiteral("--out FILE is required")};
    if (!raster::formatForPath(o.out))
        throw UsageError{QStringLiteral("%1: the output must end in .jpg, .jpeg, .bmp or .png").arg(o.out)};
    if (!o.font.isEmpty() && !o.text)
        throw UsageError{QStringLiteral("--font goes with --text")};
    if (o.text && o.text->isEmpty())
        throw UsageError{QStringLiteral("--text needs a text that is not empty")};
    return o;
}

// Checks every --set against the control tables before anything runs.
void validateSets(const Options &o, const session::ControlModel &model)
{
    for (const auto &[name, value] : o.sets) {
        const session::Control *c = model.find(name);
        if (!c || !isSettable(c->kind))
            throw UsageError{QStringLiteral("unknown control \"%1\" (see --help for the names)").arg(name)};
        if (c->kind == ControlKind::Edit)
            continue;
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !model.accepts(name, v))
            throw UsageError{QStringLiteral("%1=%2 is out of range (%3..%4)")
                                 .arg(name, value)
                                 .arg(c->minimum)
                                 .arg(c->maximum)};
    }
}

void applySets(const Options &o, Session &session)
{
    for (const auto &[name, value] : o.sets) {
        session::Control &c = session.controls.at(name);
        if (c.kind == ControlKind::Edit)
            c.text = value;
        else
            session.controls.setValueSilently(name, value.toDouble());
    }
}

Status checkOutputFolder(const QString &out)
{
    const QFileInfo target(out);
    const QFileInfo folder(target.absolutePath());
    if (!folder.exists() || !folder.isDir())
        return Status::error(QStringLiteral("%1: the folder %2 does not exist").arg(out, folder.filePath()));
    if (!folder.isWritable())
        return Status::error(
            QStringLiteral("%1: the folder %2 cannot be written").arg(out, folder.filePath()));
    if (target.exists() && target.isDir())
        return Status::error(QStringLiteral("%1: is a folder").arg(out));
    return Status::ok();
}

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

int fail(ExitCode code, const QString &message)
{
    printLine(stderr, QStringLiteral("trevoglyn-cli: ") + message);
    return code;
}

} // namespace

QString renderUsage()
{
    QString text = QStringLiteral(
        "usage: trevoglyn-cli render [--picture FILE] [--geometry CODE] [--paper A5|A4|A3|A2|A1|A0]\n"
        "                            [--grid-size N] [--set NAME=VALUE]... [--mask FILE] [--glass FILE]\n"
        "                            [--text TEXT [--font FAMILY]] [--seed N] [--quality Q] --out FILE "
        "[--info]\n\n"
        "Makes a mosaic of the picture (the built-in default picture without --picture) and writes it\n"
        "to FILE as JPEG (quality 100 unless --quality), BMP or PNG, after its extension.\n"
        "--info prints the facts of the run as one JSON object. --seed makes every random choice\n"
        "repeatable (same seed, same picture). Exit status: 0 success, 2 usage error, 3 input error.\n\n"
        "Geometries (--geometry takes the code or the name):\n");
    const QStringList names = session::builtInGeometryNames();
    for (int i = 0; i < names.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(i, 2).arg(names[i]);
    text += QStringLiteral("\nControls for --set (name, range, default, caption, what it does):\n");
    // A session of every table, with its value labels filled in, so captions read as the window's.
    Session session;
    session.refreshValueLabels();
    for (const session::Control *c : session.controls.all()) {
        if (!isSettable(c->kind))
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
                .arg(c->kind == ControlKind::Edit ? QStringLiteral("\"\"") : QString::number(c->defaultValue),
                     -4)
                .arg(caption.isEmpty() ? QString() : QLatin1Char('"') + caption + QLatin1Char('"'), -24)
                .arg(c->hint);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

int runRender(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout, renderUsage());
        return kSuccess;
    }
    Options o;
    Session session;
    try {
        o = parse(arguments);
        // The geometry's slider ranges decide which values --set may give.
        const int code = o.geometry.value_or(0);
        if (geometry::sliderSetup(code)) {
            geometry::applyGeometrySetup(session, code);
        } else {
            session.controls.setValueSilently(QStringLiteral("PatternBox"), code);
            session.grid.GeometryType = uint8_t(code);
        }
        validateSets(o, session.controls);
    } catch (const UsageError &e) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + e.message);
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli render --help'."));
        return kUsageError;
    }
    if (const Status folder = checkOutputFolder(o.out); !folder)
        return fail(kInputError, folder.message());

    ConsoleHost host;
    ProgressBar progress;
    session::RunControl run;
    run.onStatus = [&](const QString &s) { progress.setStatus(s); };
    run.onGaugeMaximum = [&](int m) { progress.setMaximum(m); };
    run.onGauge = [&](int p) { progress.setPosition(p); };
    session.host = &host;
    session.run = &run;
    // The desktop program's folders: its temporary folder, the pictures folder for "Result.jpg".
    session.folders = persistence::pipelineFolders(persistence::computeFolders());
    if (o.seed) {
        // Every random choice of the run follows from the seed, reseeds included.
        session.randomSeed = *o.seed;
        session.random.seed(*o.seed);
    } else {
        session.random.seed(std::random_device{}());
    }

    if (o.paper)
        session.controls.setValueSilently(QStringLiteral("PaperBox"), *o.paper);
    if (o.gridSize)
        session.controls.setValueSilently(QStringLiteral("SpinEdit5"), *o.gridSize);
    applySets(o, session);

    Status glass = Status::ok();
    {
        StderrSilencer quiet;
        glass = o.glass.isEmpty() ? pipeline::loadDefaultGlass(session)
                                  : pipeline::loadGlassFile(session, o.glass);
    }
    if (!glass)
        return fail(kInputError, glass.message());

    QElapsedTimer timer;
    timer.start();
    if (o.text) {
        session.controls.at(QStringLiteral("Edit1")).text = *o.text;
        session.controls.setValueSilently(QStringLiteral("UseText"), 1);
        if (!o.font.isEmpty())
            session.textFont.setFamily(o.font);
        session.TextPattern = true;
        if (!pipeline::CreateTextBitmap(session))
            return fail(kInputError,
                        host.messages.value(0, QStringLiteral("the text picture cannot be made")));
        session.SourceBitmap = session.TextBitmap;
    } else if (o.picture.isEmpty()) {
        if (const Status extracted = pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0"));
            !extracted)
            return fail(kInputError, extracted.message());
    } else {
        session.PicturePath = o.picture;
    }
    Status loaded = Status::ok();
    {
        StderrSilencer quiet;
        loaded = pipeline::LoadPicture(session);
        if (loaded && !o.mask.isEmpty())
            loaded = pipeline::loadMaskFile(session, o.mask);
    }
    if (!loaded)
        return fail(kInputError, loaded.message());
    // Loading resets some controls for a new picture; what the command line asked for wins.
    applySets(o, session);

    if (session.grid.GeometryType >= 9)
        return fail(kInputError, pipeline::geometryNotAvailable(session, session.grid.GeometryType));
    session.FormReady = true;
    pipeline::SetBasicSize(session);
    const qint64 elapsed = timer.elapsed();
    progress.finish();

    if (!session.lastNotice.isEmpty())
        return fail(kInputError, session.lastNotice);
    if (const Status written = raster::writePictureFile(o.out, session.ResultBitmap, o.quality); !written)
        return fail(kInputError, written.message());
    if (o.info)
        printLine(stdout, QString::fromUtf8(
                              QJsonDocument(runFacts(session, elapsed)).toJson(QJsonDocument::Compact)));
    return kSuccess;
}

} // namespace tg::cli
