/*
 * Runs the pendulum command. parse turns the arguments into PendulumOptions, checkSets checks each
 * --set against the session's pendulum controls, and checkOutputs checks the targets. runPendulum
 * then loads the starting controls (first-start settings or a project), applies project values and
 * then --set values, initialises the drawing, and applies a chosen pantograph preset. It loads a
 * source picture for colour mode 1 and draws either the preview or the big graph. Finally it
 * writes the picture or SVG, the points, the project and the JSON facts. pendulumUsage builds its
 * control list from a fresh session loaded the same way.
 */
#include "cli/PendulumCommand.h"

#include "cli/ConsoleHost.h"
#include "cli/OutputTargets.h"
#include "cli/ProjectOptions.h"
#include "cli/RenderCommand.h"
#include "cli/RenderOptions.h"
#include "core/CoreSession.h"
#include "pendulum/Pendulum.h"
#include "persistence/Folders.h"
#include "pipeline/CarriedData.h"
#include "raster/AtomicFile.h"
#include "raster/PictureFile.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace tg::cli {

namespace {

using core::CoreSession;
using session::ControlKind;

// figureGiven exists because figure has a default and the command requires --figure. viewerGiven
// lets a project's viewer size apply only when --viewer is absent. sets keeps the order the --set
// options were given.
struct PendulumOptions
{
    pendulum::Figure figure = pendulum::Figure::Harmonograph;
    bool figureGiven = false;
    QSize viewer = session::kDefaultViewerSize;
    bool viewerGiven = false;
    QList<QPair<QString, QString>> sets;
    bool big = false;
    std::optional<quint32> seed;
    QString points;
    QString picture;
    bool acceptDamaged = false;
    QString out;
    bool info = false;
};


// The match ignores case. It also accepts the numbers 15 and 16, which is how takeProject passes
// on a project's Pattern, as "--figure 15" or "--figure 16".
std::optional<pendulum::Figure> parseFigure(const QString &v)
{
    const QString f = v.toLower();
    if (f == QLatin1String("harmonograph") || f == QLatin1String("15"))
        return pendulum::Figure::Harmonograph;
    if (f == QLatin1String("pintograph") || f == QLatin1String("pantograph") || f == QLatin1String("16"))
        return pendulum::Figure::Pintograph;
    return std::nullopt;
}

// The largest viewer we take: a window on a very large screen.
constexpr int kMaxViewerSide = 16384;

PendulumOptions parse(const QStringList &args)
{
    PendulumOptions o;
    const auto next = [&args](int &i) { return optionValue(args, i); };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--figure")) {
            const QString v = next(i);
            const auto f = parseFigure(v);
            if (!f)
                throw UsageError{
                    QStringLiteral("--figure: \"%1\" is neither harmonograph nor pintograph").arg(v)};
            o.figure = *f;
            o.figureGiven = true;
        } else if (a == QLatin1String("--viewer")) {
            const QString v = next(i);
            // The pattern allows at most five digits per side, so toInt cannot overflow. The range
            // check then rejects zero and anything over the limit: "20000x10" matches the pattern
            // but is refused, and so is "0x5".
            static const QRegularExpression size(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
            const auto m = size.match(v);
            const int w = m.hasMatch() ? m.captured(1).toInt() : 0,
                      h = m.hasMatch() ? m.captured(2).toInt() : 0;
            if (w < 1 || h < 1 || w > kMaxViewerSide || h > kMaxViewerSide)
                throw UsageError{
                    QStringLiteral("--viewer: \"%1\" is not WIDTHxHEIGHT with sides from 1 to %2")
                        .arg(v)
                        .arg(kMaxViewerSide)};
            o.viewer = QSize(w, h);
            o.viewerGiven = true;
        } else if (a == QLatin1String("--set")) {
            const QString v = next(i);
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            // A missing '=' gives -1 and a leading '=' gives 0 (an empty name); both are refused.
            // The value may be empty or hold more '=' signs: "a=b=c" sets a to "b=c".
            if (eq <= 0)
                throw UsageError{QStringLiteral("--set needs NAME=VALUE, not \"%1\"").arg(v)};
            o.sets.append({v.left(eq), v.mid(eq + 1)});
        } else if (a == QLatin1String("--big")) {
            o.big = true;
        } else if (a == QLatin1String("--seed")) {
            const QString v = next(i);
            const auto seed = parseWholeNumber(v);
            // The range 0 to 0xFFFFFFFF makes the cast to quint32 below exact.
            if (!seed || *seed < 0 || *seed > 0xFFFFFFFFLL)
                throw UsageError{
                    QStringLiteral("--seed: \"%1\" is not a whole number from 0 to 4294967295").arg(v)};
            o.seed = quint32(*seed);
        } else if (a == QLatin1String("--points")) {
            o.points = next(i);
            if (o.points.isEmpty())
                throw UsageError{QStringLiteral("--points needs a file name")};
        } else if (a == QLatin1String("--picture")) {
            o.picture = next(i);
            if (o.picture.isEmpty())
                throw UsageError{QStringLiteral("--picture needs a file name")};
        } else if (a == QLatin1String("--accept-damaged")) {
            o.acceptDamaged = true;
        } else if (a == QLatin1String("--out")) {
            // An empty --out is not refused here; the check after the loop catches it along with a
            // missing --out.
            o.out = next(i);
        } else if (a == QLatin1String("--info")) {
            o.info = true;
        } else {
            throw UsageError{QStringLiteral("unknown option \"%1\"").arg(a)};
        }
    }
    // When a project was given, takeProject has already put its Pattern in front as --figure,
    // unless --figure was among the arguments.
    if (!o.figureGiven)
        throw UsageError{QStringLiteral("--figure harmonograph|pintograph is needed")};
    if (o.out.isEmpty())
        throw UsageError{QStringLiteral("--out FILE is needed")};
    const QString suffix = QFileInfo(o.out).suffix().toLower();
    // Only the extension is checked here. The SVG test is case-insensitive, like the one in
    // runPendulum that later chooses the writer.
    if (suffix != QLatin1String("svg") && !raster::formatForPath(o.out))
        throw UsageError{
            QStringLiteral("--out: \"%1\" does not end in .jpg, .jpeg, .png, .bmp or .svg").arg(o.out)};
    return o;
}

// --set: only the pendulum drawings' own controls, each within its range.
std::optional<QString> checkSets(const PendulumOptions &o, const CoreSession &session)
{
    // The first bad name or value is returned. A combo box without items counts as unknown, which
    // refuses PresetBox once loadPantographPresets has emptied it.
    for (const auto &[name, value] : o.sets) {
        const session::Control *c = session.controls.find(name);
        if (!c || !isSettable(c->kind) || !pendulum::isPendulumControl(session, name) ||
            (c->kind == ControlKind::ComboBox && c->items.isEmpty()))
            return QStringLiteral("--set: unknown control \"%1\" (see 'trevoglyn-cli pendulum --help')")
                .arg(name);
        if (const auto problem = setValueProblem(session.controls, *c, value))
            return problem;
    }
    return std::nullopt;
}

QJsonObject facts(const CoreSession &session, const PendulumOptions &o, int graphScale, qint64 elapsed)
{
    // The const_cast only serves to reach state<>(). The function only reads the state.
    auto &st = const_cast<CoreSession &>(session).state<pendulum::PendulumState>();
    QJsonObject j;
    j[QStringLiteral("Figure")] = o.figure == pendulum::Figure::Harmonograph ? QStringLiteral("harmonograph")
                                                                             : QStringLiteral("pintograph");
    j[QStringLiteral("GraphScale")] = graphScale;
    j[QStringLiteral("SubSteps")] = st.SubSteps;
    j[QStringLiteral("PointTop")] = st.PointTop;
    j[QStringLiteral("CanvasWidth")] = st.canvasSize.width();
    j[QStringLiteral("CanvasHeight")] = st.canvasSize.height();
    j[QStringLiteral("BoundingBox")] =
        QJsonArray{double(st.box.minX), double(st.box.minY), double(st.box.maxX), double(st.box.maxY)};
    j[QStringLiteral("OutputWidth")] = st.shown.width();
    j[QStringLiteral("OutputHeight")] = st.shown.height();
    j[QStringLiteral("ElapsedMs")] = elapsed;
    return j;
}

QByteArray pointList(const std::vector<QPoint> &points)
{
    QByteArray text;
    // Twelve bytes per point is only a starting size; longer numbers make the array grow.
    text.reserve(qsizetype(points.size()) * 12);
    for (const QPoint &p : points)
        text += QByteArray::number(p.x()) + ' ' + QByteArray::number(p.y()) + '\n';
    return text;
}

// The pantograph presets of the data folder's presets file, which the window reads too, so that
// --set PantPresetBox=N can pick one. The colour presets stay the window's: --set ColPen and ColCanv
// give colours here.
void loadPantographPresets(CoreSession &session)
{
    // The path has to be set before LoadPendulumPresets, which reads from it.
    pendulum::state(session).presetsPath =
        QDir(persistence::computeFolders().data).filePath(QStringLiteral("ColorPresets.dat"));
    pendulum::LoadPendulumPresets(session);
    // Emptying PresetBox and setting its range to -1 keeps it out of both checkSets and the usage
    // listing, since both skip combo boxes without items.
    session::Control &colours = session.controls.at(QStringLiteral("PresetBox"));
    colours.items.clear();
    colours.minimum = -1;
    colours.maximum = -1;
    colours.value = -1;
}

} // namespace

QString pendulumUsage()
{
    QString text =
        QStringLiteral(
            "usage: trevoglyn-cli pendulum --figure harmonograph|pintograph [--viewer WxH] [--set "
            "NAME=VALUE]...\n"
            "                              [--big] [--seed N] [--picture FILE] [--points FILE] --out FILE "
            "[--info]\n"
            "                              [--project FILE.prj] [--save-project FILE.prj]\n\n"
            "Draws a pendulum figure with the controls as the window has them at a first start, changed by\n"
            "--set. Without --big it is the preview the window shows for a viewer of\n"
            "--viewer pixels (default %1x%2, the viewer of the window at its first size); with --big it is\n"
            "the big graph at the chosen accuracy (Enlargement, plus 2 with anti-aliasing).\n"
            "--out FILE: JPEG (quality 95), PNG or BMP after its extension, or .svg for the same figure as "
            "a\n"
            "vector drawing of the same size (lines, Bezier curves or coloured steps; the blend with a "
            "picture\n"
            "and anti-aliasing are left to the SVG viewer).\n"
            "--points FILE writes the figure's points, one \"x y\" pair a line, in drawing order.\n"
            "--picture FILE is the picture colour mode 1 (Colours from picture) blends in; without it, the\n"
            "built-in default picture. --seed N makes the random colours repeatable.\n"
            "--project FILE.prj starts from a harmonograph or pantograph project (then --figure may be left\n"
            "out): its pendulum settings, viewer size, picture and seed; other options override it.\n"
            "--save-project FILE.prj writes the project of this run.\n"
            "--info prints one JSON object: Figure, GraphScale, SubSteps, PointTop, CanvasWidth, "
            "CanvasHeight,\n"
            "BoundingBox, OutputWidth, OutputHeight, ElapsedMs.\n"
            "Exit status: 0 success, 2 usage error, 3 input, output or memory error, 1 failure of the "
            "program.\n\n"
            "Controls for --set (name, range, default, caption, what it does):\n")
            .arg(session::kDefaultViewerSize.width())
            .arg(session::kDefaultViewerSize.height());
    // The help text is built from a session of its own, so its listed ranges and defaults are
    // those of a first start plus the loaded pantograph presets.
    CoreSession session;
    // The values a run starts from (those of a first start), not the window's form values, and the
    // presets a run can pick.
    pendulum::LoadPendulumSettings(session, session::SettingsFile());
    loadPantographPresets(session);
    pendulum::refreshPendulumLabels(session);
    // This filter matches the one in checkSets, so the help lists exactly the names --set accepts.
    text += controlLines(session, [&](const session::Control &c) {
        return pendulum::isPendulumControl(session, c.name) &&
               !(c.kind == ControlKind::ComboBox && c.items.isEmpty());
    }, true);
    return text;
}

int runPendulum(const QStringList &arguments, CommandStage stage)
{
    // --help or -h anywhere wins, even over arguments that would be refused.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout, pendulumUsage());
        return kSuccess;
    }
    PendulumOptions o;
    CoreSession session;
    QStringList args = arguments;
    ProjectArguments project;
    try {
        // takeProject runs before parse so a project's Pattern can stand in for --figure. A
        // missing file name after --project or --save-project throws UsageError, which the catch
        // below also reports.
        if (const int failed = takeProject(args, project, "pendulum", "--figure",
                                           [](const QStringList &a) { return hasOption(a, {"--figure"}); });
            failed != kSuccess)
            return failed;
        o = parse(args);
    } catch (const UsageError &e) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + e.message);
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli pendulum --help'."));
        return kUsageError;
    }
    // The pantograph presets of the data folder, as the window reads them: --set PantPresetBox=N picks one.
    loadPantographPresets(session);
    if (const auto wrong = checkSets(o, session)) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + *wrong);
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli pendulum --help'."));
        return kUsageError;
    }
    // Empty --points or --save-project paths are skipped by checkOutputs.
    if (const int refused = checkOutputs(
            "pendulum", {{"--out", o.out}, {"--points", o.points}, {"--save-project", project.save}});
        refused != kSuccess)
        return refused;
    // At this stage every argument and output has been checked, but nothing has been drawn or
    // written.
    if (stage == CommandStage::ArgumentsChecked)
        return kSuccess;
    reportProjectWarnings(project);

    Console console;
    console.attach(session, o.seed);
    ConsoleHost &host = console.host;
    ProgressBar &progress = console.progress;
    // This runs after console.attach and only changes the seed when --seed was not given.
    seedFromProject(session, project, o.seed.has_value());
    session.viewerSize = project.project && project.project->viewer && !o.viewerGiven ? *project.project->viewer
                                                                                      : o.viewer;
    // The figure is set before the settings are loaded. setValueSilently is used for the pattern
    // box, like every control change in this function.
    session.grid.GeometryType = uint8_t(o.figure);
    session.controls.setValueSilently(QStringLiteral("PatternBox"), int(o.figure));
    // The controls start as the window's do at a first start (the pendulum block of an empty settings
    // file), or as the project has them.
    if (project.project)
        pendulum::LoadPendulumSettings(session, project.project->file);
    else
        pendulum::LoadPendulumSettings(session, session::SettingsFile());
    if (project.project) {
        const auto sets = projectSets(*project.project, [&](const QString &name) {
            const session::Control *c = session.controls.find(name);
            return c && isSettable(c->kind) && c->kind != ControlKind::Button &&
                   pendulum::isPendulumControl(session, name);
        });
        // Project values go in before the --set values below, so the command line overrides the
        // project. Values that parseNumber rejects are dropped without a message.
        for (const auto &[name, value] : sets)
            if (const auto v = parseNumber(value))
                session.controls.setValueSilently(name, *v);
        // A project's picture is used only when no --picture was given, it is not the built-in one
        // and the file exists. Otherwise colour mode 1 falls back to the built-in default picture.
        if (o.picture.isEmpty() && !project.project->builtInPicture && QFileInfo(project.project->picture).isFile())
            o.picture = project.project->picture;
    }
    for (const auto &[name, value] : o.sets)
        session.controls.setValueSilently(name, *parseControlValue(session.controls.at(name), value));
    pendulum::InitPendulumDrawing(session);
    // A preset chosen on the command line sets the rotation sliders as choosing it in the window does;
    // those sliders given on the command line as well keep their values.
    if (std::any_of(o.sets.begin(), o.sets.end(), [](const auto &set) { return set.first == QLatin1String("PantPresetBox"); })) {
        // The index is clamped to 0..20 before it reaches PintoPresets, and preset[0..2] feed
        // Speed1, OffBar and Speed3 in that order. With --set PantPresetBox=3 --set OffBar=40,
        // Speed1 and Speed3 come from preset 3 and OffBar stays 40.
        const auto &preset = pendulum::state(session).PintoPresets[size_t(
            std::clamp(session.controls.intValue(QStringLiteral("PantPresetBox")), 0, 20))];
        const char *sliders[] = {"Speed1", "OffBar", "Speed3"};
        for (size_t k = 0; k < 3; ++k)
            if (std::none_of(o.sets.begin(), o.sets.end(),
                             [&](const auto &set) { return set.first == QLatin1String(sliders[k]); }))
                session.controls.setValueSilently(QString::fromLatin1(sliders[k]), preset[k]);
    }

    // Colour mode 1 blends the source picture into the drawing.
    if (session.controls.intValue(QStringLiteral("MultiColorBox")) == 1) {
        // --picture is read only in colour mode 1. In the other modes a given picture is ignored.
        if (!o.picture.isEmpty()) {
            auto read = readInputPicture(o.picture, o.acceptDamaged);
            if (!read)
                return fail(kInputError, read.message());
            pendulum::LoadHarmSource(session, read->picture);
        } else {
            pipeline::registerCarriedData();
            QFile resource(QStringLiteral(":/pictures/Picture0"));
            Result<raster::Picture> picture =
                resource.open(QIODevice::ReadOnly)
                    ? raster::readPictureData(resource.readAll(),
                                              QStringLiteral("the built-in default picture"))
                    : Result<raster::Picture>(
                          Status::error(QStringLiteral("the built-in default picture is missing")));
            if (!picture)
                return fail(kInputError, picture.message());
            pendulum::LoadHarmSource(session, *picture);
        }
    }

    session.FormReady = true;
    QElapsedTimer timer;
    timer.start();
    // The preview reports a GraphScale of 1.
    const int graphScale = o.big ? pendulum::bigGraphScale(session) : 1;
    if (o.big)
        pendulum::drawBigGraph(session, QString());
    else
        pendulum::RedrawPendulumFigure(session);
    const qint64 elapsed = timer.elapsed();
    progress.finish();

    pendulum::PendulumState &st = pendulum::state(session);
    // An empty result is a failure. It is reported with the first message the host collected, or a
    // general one when there is none.
    if (st.shown.isEmpty())
        return fail(kInputError, host.messages.value(0, QStringLiteral("the figure could not be drawn")));
    for (const QString &message : std::as_const(host.messages))
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + message.trimmed());

    // An SVG is written from the figure's vector drawing, and any other extension from the shown
    // raster at JPEG quality 95.
    const bool svg = QFileInfo(o.out).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
    const Status written = svg ? writeFileAtomically(o.out, pendulum::drawingAsSvg(st.drawing))
                               : raster::writePictureFile(o.out, st.shown, 95);
    if (!written)
        return fail(kInputError,
                    svg ? QStringLiteral("%1: %2").arg(o.out, written.message()) : written.message());
    // Files are written in order: picture, points, then project. A later failure leaves the
    // earlier files in place.
    if (!o.points.isEmpty())
        if (const Status saved = writeFileAtomically(o.points, pointList(st.PendulumPoints)); !saved)
            return fail(kInputError, QStringLiteral("%1: %2").arg(o.points, saved.message()));
    if (const Status saved = saveProjectArgument(project, session); !saved)
        return fail(kInputError, saved.message());
    // The facts are printed last, after every file has been written, as one compact JSON line.
    if (o.info) {
        QJsonObject j = facts(session, o, graphScale, elapsed);
        addProjectFacts(j, project);
        printLine(stdout, QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Compact)));
    }
    return kSuccess;
}

} // namespace tg::cli
