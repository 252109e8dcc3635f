/*
 * Reads and writes project files, which are INI text with these sections: [Project], whose fixed
 * keys map to controls through kKeys; [Kaleidoscope], a point list for pattern 9; the pendulum
 * block; and a reproduction section. The reproduction section keeps every user control, the
 * picture, mask and glass paths with their SHA-256, the text font and colour, the seed and the
 * board strokes. readProjectFile only parses into a Project. ReadProject applies one to the
 * session in this order: pendulum settings, the kKeys values, the kaleidoscope stroke,
 * applyReproduction. Then it runs the drawing or the mosaic. projectText builds the same sections
 * from the session for WriteProject and SaveProject.
 */
#include "persistence/ProjectFile.h"

#include "bricks/Bricks.h"
#include "geometry/DrawingBoard.h"
#include "raster/HexColour.h"
#include "geometry/MotifGenerator.h"
#include "pendulum/Pendulum.h"
#include "pipeline/BoardHandlers.h"
#include "pipeline/ModeSelection.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/AtomicFile.h"
#include "session/ControlKinds.h"
#include "session/Session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tg::persistence {

using session::ControlKind;
using session::ControlModel;
using session::MessageType;
using session::Session;
using session::SettingsFile;

namespace {

QString s(const char *text)
{
    return QString::fromLatin1(text);
}

const QString kProject = QStringLiteral("Project");
const QString kKaleidoscope = QStringLiteral("Kaleidoscope");
const QString kReproduction = QString::fromLatin1(kReproductionSection);
const QString kPatternBox = QStringLiteral("PatternBox");
const QString kControlPrefix = QStringLiteral("Control ");
const QString kStrokePrefix = QStringLiteral("Stroke ");

// FloatAsInt values are read as whole numbers but written with writeFloat.
enum class Type { Int, Bool, FloatAsInt };

// One table drives reading and writing alike, so key names, controls and fallbacks stay in step;
// `key` is the [Project] name and `control` the control it fills.
struct Key
{
    const char *key;
    const char *control;
    Type type;
    double fallback; ///< what a project without the key loads
};

// The [Project] keys in the order they are written and read.
const Key kKeys[] = {
    {"Pattern", "PatternBox", Type::Int, 0},
    {"Param 1", "TrackBarP1", Type::Int, 0},
    {"Param 2", "TrackBarP2", Type::Int, 50},
    {"Param 3", "TrackBarP3", Type::Int, 50},
    {"Param 4", "TrackBarP4", Type::Int, 50},
    {"Param 5", "TrackBarP5", Type::Int, 50},
    {"Param 6", "TrackBarP6", Type::Int, 50},
    {"Grid", "GridShow", Type::Bool, 0},
    {"White grid", "WhiteGrid", Type::Bool, 0},
    {"No picture", "FrameOnly", Type::Bool, 1},
    {"Keep shape", "KeepShape", Type::Bool, 0},
    {"Blending", "Blending", Type::Bool, 1},
    {"Clip edges", "Edges", Type::Bool, 1},
    {"Glass FX", "GlassFX", Type::Bool, 0},
    {"Apply shade", "ApplyShade", Type::Bool, 0},
    {"Auto antialias", "AutoAlias", Type::Bool, 0},
    {"Blend amount", "BlendBar", Type::Int, 0},
    {"Clip amount", "ClipBar", Type::Int, 0},
    {"Glass FX amount", "GlassBar", Type::Int, 0},
    {"Brick amount", "HorSize", Type::Int, 60},
    {"Brick depth", "DepthSpin", Type::FloatAsInt, 5},
    {"Brick shade", "ShadeEdit", Type::FloatAsInt, 5},
    {"Brick size", "BrickSize", Type::FloatAsInt, 25},
    {"Brick dither", "RBColorDither", Type::Bool, 0},
    {"Brick 3D", "CB3D", Type::Bool, 1},
    {"Minimize ones", "CBMIni1x1", Type::Bool, 1},
    {"Use L-shape", "CBMiniLshap", Type::Bool, 1},
};

// The controls our own section keeps: everything that holds a value the user can set.
bool keptInSection(const session::Control &c)
{
    // The pattern box is left out because [Project] Pattern holds it and its change event selects
    // the mode in ReadProject.
    return session::holdsUserValue(c.kind) && c.name != kPatternBox;
}

QString strokeText(const std::vector<QPoint> &stroke)
{
    // E.g. points (3,4) and (10,-2) give "3,4 10,-2".
    QStringList points;
    points.reserve(qsizetype(stroke.size()));
    for (const QPoint &p : stroke)
        points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return points.join(QLatin1Char(' '));
}

std::optional<std::vector<QPoint>> parseStroke(const QString &text)
{
    std::vector<QPoint> stroke;
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype comma = pair.indexOf(QLatin1Char(','));
        bool okX = false, okY = false;
        const int x = pair.left(comma).toInt(&okX);
        const int y = pair.mid(comma + 1).toInt(&okY);
        // One bad pair rejects the whole stroke: ",4" fails on the comma test, and "3,4,5" fails
        // because "4,5" is no number.
        if (comma <= 0 || !okX || !okY)
            return std::nullopt;
        stroke.emplace_back(x, y);
        if (stroke.size() > size_t(geometry::kMaxStrokePoints))
            break;
    }
    return stroke;
}

// The built-in default picture is read from a copy the pipeline makes in the temporary folder.
bool isBuiltInPicture(const Session &session)
{
    // An empty picture path counts as built-in as well; paths are compared in absolute form.
    return session.PicturePath.isEmpty() ||
           QFileInfo(session.PicturePath).absoluteFilePath() ==
               QFileInfo(QDir(session.folders.temporary).filePath(QStringLiteral("TrevoglynSource.jpg")))
                   .absoluteFilePath();
}

void writeReproduction(Session &session, SettingsFile &file)
{
    const QString sec = kReproduction;
    const ControlModel &ui = session.controls;
    // The version key lets a later reader tell this layout.
    file.writeInt(sec, s("Version"), 1);
    if (isBuiltInPicture(session)) {
        // The built-in picture is named, not hashed; readReproduction maps "built-in" back to the
        // default picture.
        file.writeText(sec, s("Picture"), s("built-in"));
    } else {
        const QString picture = QFileInfo(session.PicturePath).absoluteFilePath();
        file.writeText(sec, s("Picture"), picture);
        // The hash lets sourceWarnings report a file changed since saving.
        file.writeText(sec, s("Picture SHA-256"), fileSha256(picture));
    }
    // Font and colour are kept only when the text replaces the picture.
    if (ui.checked(s("UseText"))) {
        file.writeText(sec, s("Text font"), session.textFont.toString());
        file.writeText(sec, s("Text colour"), raster::hexColourText(session.textColour));
    }
    if (session.MaskLoaded && !session.MaskPath.isEmpty()) {
        const QString mask = QFileInfo(session.MaskPath).absoluteFilePath();
        file.writeText(sec, s("Mask"), mask);
        file.writeText(sec, s("Mask SHA-256"), fileSha256(mask));
    }
    if (session.GlassPath.isEmpty()) {
        file.writeText(sec, s("Glass texture"), s("built-in"));
    } else {
        const QString glass = QFileInfo(session.GlassPath).absoluteFilePath();
        file.writeText(sec, s("Glass texture"), glass);
        file.writeText(sec, s("Glass texture SHA-256"), fileSha256(glass));
    }
    file.writeText(sec, s("Viewer"),
                   QStringLiteral("%1x%2").arg(session.viewerSize.width()).arg(session.viewerSize.height()));
    // The seed of the last run is preferred; with neither seed set no Seed key is written.
    if (const auto seed = session.runSeed ? session.runSeed : session.randomSeed)
        file.writeText(sec, s("Seed"), QString::number(*seed));
    const session::Control &colours = ui.at(s("ColorsList"));
    QString checks;
    for (bool on : colours.itemChecks)
        checks += on ? QLatin1Char('1') : QLatin1Char('0');
    file.writeText(sec, s("Colour checks"), checks);
    for (const session::Control *c : ui.all()) {
        if (!keptInSection(*c))
            continue;
        // Edit controls keep their text; every other kept control keeps its number.
        if (c->kind == ControlKind::Edit)
            file.writeText(sec, kControlPrefix + c->name, c->text); // a text of several lines is not kept
        else
            file.writeText(sec, kControlPrefix + c->name, session::shortestDecimal(c->value));
    }
    const int code = session.grid.GeometryType;
    // Board code 14 keeps no strokes: applyReproduction redraws its motif instead.
    if (pipeline::isBoardCode(code) && code != 14) {
        const auto &strokes = geometry::boardState(session).strokes;
        file.writeInt(sec, s("Strokes"), int(strokes.size()));
        for (size_t k = 0; k < strokes.size(); ++k)
            file.writeText(sec, kStrokePrefix + QString::number(k + 1), strokeText(strokes[k]));
    }
}

void readReproduction(const SettingsFile &file, Project &p)
{
    const QString sec = kReproduction;
    // Without the section the function returns before `reproducible` is set.
    if (!file.hasSection(sec))
        return;
    p.reproducible = true;
    const QString picture = file.readText(sec, s("Picture"));
    p.builtInPicture = picture == QLatin1String("built-in");
    if (!p.builtInPicture)
        p.picture = picture;
    p.pictureHash = file.readText(sec, s("Picture SHA-256"));
    p.textFont = file.readText(sec, s("Text font"));
    // A colour that does not parse is dropped, leaving textColour unset.
    if (const auto colour = raster::parseHexColourText(file.readText(sec, s("Text colour"))))
        p.textColour = colour->toHex();
    p.mask = file.readText(sec, s("Mask"));
    p.maskHash = file.readText(sec, s("Mask SHA-256"));
    const QString glass = file.readText(sec, s("Glass texture"));
    p.glass = glass == QLatin1String("built-in") ? QString() : glass;
    p.glassHash = file.readText(sec, s("Glass texture SHA-256"));
    static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
    if (const auto m = size.match(file.readText(sec, s("Viewer"))); m.hasMatch()) {
        const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
        // At most five digits each and then 1..16384, so "99999x10" and "0x600" are both ignored.
        if (w >= 1 && h >= 1 && w <= 16384 && h <= 16384)
            p.viewer = QSize(w, h);
    }
    bool ok = false;
    // A missing Seed reads as an empty text, which does not parse, so no seed is set.
    const uint seed = file.readText(sec, s("Seed")).toUInt(&ok);
    if (ok)
        p.seed = seed;
    if (file.hasKey(sec, s("Colour checks"))) {
        std::vector<bool> checks;
        // Any character other than '1' counts as unchecked.
        for (QChar c : file.readText(sec, s("Colour checks")))
            checks.push_back(c == QLatin1Char('1'));
        p.colourChecks = checks;
    }
    for (const QString &key : file.keys(sec))
        if (key.startsWith(kControlPrefix, Qt::CaseInsensitive))
            p.controls.emplace_back(key.mid(kControlPrefix.size()), file.readText(sec, key));
    if (file.hasKey(sec, s("Strokes"))) {
        std::vector<std::vector<QPoint>> strokes;
        // The count is clamped to 0..kMaxStrokePoints. A stroke that is missing or does not parse
        // is skipped and later ones still read, so Strokes=3 with a bad Stroke 2 yields two
        // strokes.
        const int count = std::clamp(file.readInt(sec, s("Strokes"), 0), 0, geometry::kMaxStrokePoints);
        for (int k = 1; k <= count; ++k)
            if (auto stroke = parseStroke(file.readText(sec, kStrokePrefix + QString::number(k))))
                strokes.push_back(std::move(*stroke));
        p.strokes = std::move(strokes);
    }
}

// The information box of the project messages: caption 103, the name in quotes, then the ending.
QString projectMessage(const Session &session, const QString &name, int ending)
{
    // The name sits between caption 103 and the ending caption, in quotes.
    return session.texts.caption(103) + QStringLiteral(" \"") + name + QStringLiteral("\" ") +
           session.texts.caption(ending);
}

// Puts what our own section holds into the session: every control, the source, mask and glass, the text,
// the colour checks, the strokes and the seed. Returns what the user should hear of it.
QStringList applyReproduction(Session &session, const Project &p)
{
    ControlModel &ui = session.controls;
    // Runs twice: once before the picture loads and once after, because loading can reset
    // controls.
    const auto setControls = [&] {
        for (const auto &[name, text] : p.controls) {
            session::Control *c = ui.find(name);
            // Names that are unknown, or whose control is not kept, are ignored.
            if (!c || !keptInSection(*c))
                continue;
            if (c->kind == ControlKind::Edit) {
                c->text = text;
                continue;
            }
            bool ok = false;
            const double v = text.toDouble(&ok);
            // A text that is no number, infinite or NaN leaves the control as it is.
            if (ok && std::isfinite(v))
                ui.setValueSilently(name, v);
        }
    };
    // The warnings are computed from the files as they are now, before anything is loaded.
    QStringList warnings = sourceWarnings(p);
    // The first pass makes UseText, Edit1 and the rest hold the project's values before the text
    // and pictures are built.
    setControls();

    if (ui.checked(s("UseText")) && !ui.at(s("Edit1")).text.isEmpty()) {
        if (!p.textFont.isEmpty())
            session.textFont.fromString(p.textFont);
        if (p.textColour)
            session.textColour = raster::Rgb::fromHex(*p.textColour);
        session.TextPattern = true;
        // The source bitmap is replaced only when the text bitmap was made.
        if (pipeline::CreateTextBitmap(session))
            session.SourceBitmap = session.TextBitmap;
    }
    Status loaded = Status::ok();
    if (p.builtInPicture) {
        loaded = pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0"));
        if (loaded)
            loaded = pipeline::LoadPicture(session);
    } else if (!p.picture.isEmpty() && QFileInfo(p.picture).isFile()) {
        const QString before = session.PicturePath;
        session.PicturePath = p.picture;
        loaded = pipeline::LoadPicture(session);
        // On failure the previous picture path is restored.
        if (!loaded)
            session.PicturePath = before;
    }
    if (!loaded)
        warnings << loaded.message();
    if (!p.mask.isEmpty() && QFileInfo(p.mask).isFile())
        if (const Status mask = pipeline::loadMaskFile(session, p.mask); !mask)
            warnings << mask.message();
    // No glass means the default glass; a glass file that no longer exists loads nothing, as
    // sourceWarnings already reported it.
    const Status glass = p.glass.isEmpty() ? pipeline::loadDefaultGlass(session)
                         : QFileInfo(p.glass).isFile() ? pipeline::loadGlassFile(session, p.glass)
                                                       : Status::ok();
    if (!glass)
        warnings << glass.message();

    // Loading a picture resets some controls for it; the project's values win.
    setControls();
    if (p.colourChecks) {
        session::Control &list = ui.at(s("ColorsList"));
        // Only the overlap is applied: a list of 12 colours with 10 stored checks sets the first
        // 10 and leaves the other two.
        for (size_t i = 0; i < list.itemChecks.size() && i < p.colourChecks->size(); ++i)
            list.itemChecks[i] = (*p.colourChecks)[i];
    }
    session.refreshValueLabels();
    const bool busy = session.Busy;
    session.Busy = true; // the output size only; the run comes at the end
    pipeline::SetBasicSize(session);
    // The previous Busy value is restored whatever SetBasicSize did.
    session.Busy = busy;
    const int code = session.grid.GeometryType;
    if (p.strokes && pipeline::isBoardCode(code) && code != 14) {
        geometry::PrepareBoard(session);
        geometry::EraseKaleidoscope(session);
        // The project's drawing replaces the board's history, as the kaleidoscope section's stroke does:
        // what was drawn before the project was opened is not saved with it.
        geometry::boardState(session).DrawnPoints.clear();
        geometry::drawStrokes(session, *p.strokes);
    }
    if (code == 14)
        geometry::DrawMotif(session, session.viewerSize);
    // The stored seed is handed to the next run.
    session.nextRunSeed = p.seed;
    return warnings;
}

} // namespace

QString withProjectExtension(const QString &chosen)
{
    // E.g. "photo" becomes "photo.prj", while "photo.txt" keeps its suffix.
    return QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".prj") : chosen;
}

QString projectName(const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    // ".PRJ" is removed too; other names lose their last suffix only, e.g. "x.tar.gz" gives
    // "x.tar".
    return file.endsWith(QLatin1String(".prj"), Qt::CaseInsensitive) ? file.chopped(4)
                                                                      : QFileInfo(path).completeBaseName();
}

QStringList projectFilters()
{
    return {QStringLiteral("All project files (*.prj)")};
}

QString fileSha256(const QString &path)
{
    QFile file(path);
    // Empty when the path is no file or cannot be opened; otherwise 64 lowercase hex digits.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData fails when the file cannot be read to its end.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QPoint> parseKaleidoscopePoint(const QString &text)
{
    // Our INI reader drops the blanks that lead the value; the two right-aligned fields of six
    // characters and their blank are 13 characters, so they are put back before the columns are read.
    QString value = text;
    if (value.size() < 13)
        value = QString(13 - value.size(), QLatin1Char(' ')) + value;
    bool okX = false, okY = false;
    const int x = value.mid(0, 6).trimmed().toInt(&okX);
    // "    12     -5" is written; the reader gives "12     -5", nine characters; four blanks
    // restore it, so columns 0..5 give 12 and from 6 on give -5.
    const int y = value.mid(6, 12).trimmed().toInt(&okY);
    if (!okX || !okY)
        return std::nullopt;
    return QPoint(x, y);
}

Result<Project> readProjectFile(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    // The checks give a precise message before the INI reader sees the file; the probe reports an
    // unreadable file with the system's reason.
    if (!info.exists())
        return Status::error(QStringLiteral("%1: the project file does not exist").arg(shown));
    if (!info.isFile())
        return Status::error(QStringLiteral("%1: is not a project file (a folder or a device)").arg(shown));
    if (info.size() > SettingsFile::kMaxFileBytes)
        return Status::error(QStringLiteral("%1: the file is too large for a project").arg(shown));
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return Status::error(QStringLiteral("%1: cannot be read (%2)").arg(shown, probe.errorString()));
    probe.close();

    Project p;
    p.path = path;
    p.name = projectName(path);
    if (const Status loaded = p.file.load(path); !loaded)
        return loaded;
    const SettingsFile &f = p.file;
    // Each kKeys entry yields one value in table order, and a missing key takes its fallback.
    for (const Key &k : kKeys) {
        const QString key = s(k.key);
        double v = 0;
        switch (k.type) {
        case Type::Int:
        case Type::FloatAsInt:
            v = f.readInt(kProject, key, int(k.fallback));
            break;
        case Type::Bool:
            v = f.readBool(kProject, key, k.fallback != 0) ? 1 : 0;
            break;
        }
        p.values.emplace_back(s(k.control), v);
    }
    // The first value is the pattern because kKeys starts with "Pattern".
    p.pattern = int(p.values.front().second);
    if (p.pattern == 9) {
        // Without a Points key no stroke is restored.
        const int n = std::max(0, f.readInt(kKaleidoscope, s("Points"), 0));
        const int kept = std::min(n, geometry::kMaxStrokePoints);
        // E.g. n above the limit keeps kMaxStrokePoints points and counts the rest as left out.
        p.kaleidoscopeLeftOut = n - kept;
        for (int k = 1; k <= kept; ++k) {
            const auto point = parseKaleidoscopePoint(f.readText(kKaleidoscope, QString::number(k)));
            // The first unreadable point stops the list; the points before it stay.
            if (!point) {
                p.kaleidoscopeBad = true;
                break;
            }
            p.kaleidoscope.push_back(*point);
        }
    }
    // The reproduction section comes last; it only fills fields of the Project.
    readReproduction(f, p);
    return p;
}

QByteArray projectText(Session &session)
{
    SettingsFile file;
    const ControlModel &ui = session.controls;
    for (const Key &k : kKeys) {
        const QString key = s(k.key), control = s(k.control);
        switch (k.type) {
        case Type::Int:
            // FloatAsInt values are written with writeFloat, below, and read back as whole
            // numbers.
            file.writeInt(kProject, key, ui.intValue(control));
            break;
        case Type::Bool:
            file.writeBool(kProject, key, ui.checked(control));
            break;
        case Type::FloatAsInt:
            file.writeFloat(kProject, key, ui.value(control));
            break;
        }
    }
    // The "%6d %6d" layout is what parseKaleidoscopePoint reads back.
    if (session.grid.GeometryType == 9) {
        const std::vector<QPoint> &points = geometry::boardState(session).DrawnPoints;
        file.writeInt(kKaleidoscope, s("Points"), int(points.size()));
        for (size_t k = 0; k < points.size(); ++k)
            file.writeText(kKaleidoscope, QString::number(k + 1),
                           QString::asprintf("%6d %6d", points[k].x(), points[k].y()));
    }
    const bool ready = session.FormReady;
    session.FormReady = true; // the block is written whenever a project is saved
    pendulum::SavePendulumSettings(session, file);
    session.FormReady = ready;
    // Written after the other sections, so the reproduction keys come last in the file.
    writeReproduction(session, file);
    return file.toData();
}

Status writeProjectFile(Session &session, const QString &path)
{
    // The message puts the project's path before the reason.
    if (const Status written = writeFileAtomically(path, projectText(session)); !written)
        return Status::error(
            QStringLiteral("%1: the project could not be saved: %2").arg(QDir::toNativeSeparators(path),
                                                                          written.message()));
    return Status::ok();
}

QStringList sourceWarnings(const Project &p)
{
    QStringList warnings;
    // An empty path (the built-in picture, no mask, the built-in glass) gives no warning; the hash
    // is compared only when one was stored.
    const auto check = [&](const QString &what, const QString &path, const QString &hash) {
        if (path.isEmpty())
            return;
        if (!QFileInfo(path).isFile())
            warnings << QStringLiteral("%1 %2 of the project is missing").arg(what, QDir::toNativeSeparators(path));
        else if (!hash.isEmpty() && fileSha256(path) != hash)
            warnings << QStringLiteral("%1 %2 has changed since the project was saved; it is used as it is now")
                            .arg(what, QDir::toNativeSeparators(path));
    };
    check(QStringLiteral("the picture"), p.picture, p.pictureHash);
    check(QStringLiteral("the mask"), p.mask, p.maskHash);
    check(QStringLiteral("the glass texture"), p.glass, p.glassHash);
    return warnings;
}

Status WriteProject(Session &session, const QString &path)
{
    if (const Status written = writeProjectFile(session, path); !written) {
        // The error is shown and also returned, so callers need not show it again.
        session.host->showMessage(MessageType::Error, written.message());
        return written;
    }
    // The success message names the full native path, not just the project name.
    session.host->showMessage(MessageType::Information,
                              session.texts.caption(103) + QStringLiteral(" \"") + QDir::toNativeSeparators(path) +
                                  QStringLiteral("\" ") + session.texts.caption(119));
    return Status::ok();
}

Status ReadProject(Session &session, const QString &path, const std::function<void()> &beforeRun)
{
    // A project is not opened during a run or a video render.
    if (session.Busy || session.VideoRendering) {
        const Status busy = Status::error(
            QStringLiteral("A run is in progress; open the project when it has finished."));
        session.host->showMessage(MessageType::Warning, busy.message());
        return busy;
    }
    Result<Project> read = readProjectFile(path);
    if (!read) {
        session.host->showMessage(MessageType::Error, read.message());
        return Status::error(read.message());
    }
    Project &p = *read;
    ControlModel &ui = session.controls;
    // FormReady stays false while controls change and becomes true only after ToggleAutomatic.
    session.FormReady = false;
    // The pendulum settings come first, before the controls.
    pendulum::LoadPendulumSettings(session, p.file);
    for (const auto &[control, value] : p.values) {
        if (control != kPatternBox) {
            ui.setValue(control, value);
            continue;
        }
        // The box shows another text, so its change event selects the mode as the user would.
        session::Control &box = ui.at(kPatternBox);
        const int before = box.intValue();
        // The silent set is followed by the change event only when the value really changed, so
        // the mode is selected as a user's choice would select it.
        ui.setValueSilently(kPatternBox, value);
        if (box.intValue() != before && box.onChange)
            box.onChange(box);
    }
    session.ProjectName = p.name;
    ui.setCaption(s("ProjectPanel"), QLatin1Char(' ') + p.name);
    // Read after the values are applied, so it is the code in force for the opened project.
    const int code = session.grid.GeometryType;
    bool strokeFailed = false;
    // The [Kaleidoscope] points are used only when the reproduction section brings no strokes of
    // its own.
    if (code == 9 && !(p.reproducible && p.strokes)) {
        // An unreadable point gives the caption-120 warning and suppresses the success message at
        // the end.
        if (p.kaleidoscopeBad) {
            strokeFailed = true;
            session.host->showMessage(MessageType::Warning, projectMessage(session, p.name, 120));
        } else if (!p.kaleidoscope.empty()) {
            geometry::restoreKaleidoscopeStroke(session, p.kaleidoscope);
        }
    }
    QStringList warnings;
    if (p.reproducible)
        warnings = applyReproduction(session, p);
    // Called with FormReady still false; it is set just after.
    pipeline::ToggleAutomatic(session);
    session.FormReady = true;
    // All reproduction warnings go into one box.
    if (!warnings.isEmpty())
        session.host->showMessage(MessageType::Warning, warnings.join(QLatin1Char('\n')));
    // The board shows the project's drawing at once, as the end of a stroke leaves it.
    if (code >= 9 && code <= 11 && !session.DrawBitmap.isEmpty())
        session.host->showPreview(s("DrawImage"), session.DrawBitmap);
    // The caller's hook runs after everything is applied and before the drawing or the mosaic run.
    if (beforeRun)
        beforeRun();
    // Codes 15 and 16 draw the pendulum figures; every other code runs the mosaic.
    if (code == 15)
        pendulum::DrawHarmonograph(session);
    else if (code == 16)
        pendulum::DrawPintograph(session);
    else
        pipeline::CreateMosaic(session, session::RunSender::UpdateButton);
    if (!strokeFailed)
        session.host->showMessage(MessageType::Information, projectMessage(session, p.name, 121));
    return Status::ok();
}

std::optional<QString> SaveProject(Session &session)
{
    // The folder is made so the dialog can start in it; a failure is not checked.
    QDir().mkpath(session.folders.projects);
    const auto choice =
        session.host->savePictureFile(session.texts.caption(100), session.folders.projects, projectFilters());
    // A cancelled dialog or an empty choice saves nothing.
    if (!choice || choice->path.isEmpty())
        return std::nullopt;
    const QString path = withProjectExtension(choice->path);
    // WriteProject has already shown the error.
    if (!WriteProject(session, path))
        return std::nullopt;
    // The project saved is the project in force now, as one opened is.
    session.ProjectName = projectName(path);
    // The caption gets a leading blank, as in ReadProject.
    session.controls.setCaption(s("ProjectPanel"), QLatin1Char(' ') + session.ProjectName);
    return path;
}

std::optional<QString> LoadProject(Session &session, const std::function<void()> &beforeRun)
{
    const auto path =
        session.host->openPictureFile(session.texts.caption(99), session.folders.projects, projectFilters());
    // Nothing comes back when the dialog is cancelled or the project could not be read;
    // ReadProject has shown why.
    if (!path || path->isEmpty() || !ReadProject(session, *path, beforeRun))
        return std::nullopt;
    return path;
}

void DeleteProject(Session &session)
{
    const auto path =
        session.host->openPictureFile(session.texts.caption(101), session.folders.projects, projectFilters());
    if (!path || path->isEmpty())
        return;
    const QString name = projectName(*path);
    // Nothing is deleted unless the user confirms caption 102 with the project's name.
    if (!session.host->askYesNo(session.texts.caption(102) + QStringLiteral(" \"") + name + QLatin1Char('"')))
        return;
    QFile file(*path);
    // The error names the path and the system's reason.
    if (!file.remove()) {
        session.host->showMessage(MessageType::Error, QStringLiteral("%1: the project could not be deleted: %2")
                                                          .arg(QDir::toNativeSeparators(*path), file.errorString()));
        return;
    }
    // Caption 104 is the ending of the deletion message.
    session.host->showMessage(MessageType::Information, projectMessage(session, name, 104));
}

} // namespace tg::persistence
