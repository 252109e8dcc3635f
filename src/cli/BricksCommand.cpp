/*
 * Runs the bricks command. parse takes the brick options out of the arguments, and the rest goes
 * to the render option parser with a --geometry taken from the chosen kind. runBricks checks the
 * arguments and output paths before any work is done. It then attaches a console to a fresh
 * CoreSession, loads the picture, applies the recipe and colour choice (command line over
 * project), builds the mosaic with pipeline::SetBasicSize, and writes the picture and then the
 * optional files, stopping at the first failure. facts turns the finished BrickState into the
 * --info JSON, and bricksUsage builds the help text from a throwaway session.
 */
#include "cli/BricksCommand.h"

#include "bricks/Bricks.h"
#include "cli/ConsoleHost.h"
#include "cli/OutputTargets.h"
#include "cli/ProjectOptions.h"
#include "cli/RenderCommand.h"
#include "cli/RenderOptions.h"
#include "core/CoreSession.h"
#include "pendulum/Pendulum.h"
#include "pipeline/MosaicRun.h"
#include "raster/AtomicFile.h"
#include "raster/PictureFile.h"
#include "session/Session.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <map>

namespace tg::cli {

namespace {

using bricks::Kind;
using core::CoreSession;

// Options the bricks command handles itself. An empty file name means that file is not written. An
// unset colours, as opposed to an empty list, leaves the colour choice as the session or project
// has it.
struct BricksOptions
{
    // Empty only until the end of parse, which throws when no kind was given.
    std::optional<Kind> kind;
    std::optional<int> recipe;
    std::optional<QStringList> colours;
    QString partsList;
    QString orderList;
    QString instructions;
    // Handed to parseRenderArguments together with a --geometry that runBricks appends.
    QStringList rest; ///< what the render options take: picture, paper, grid size, --set, seed, out, info
};


// Walks the arguments once. Each brick option takes its value through optionValue, and every other
// argument is passed on unchanged in rest. Misuse throws UsageError, which runBricks reports as a
// usage error.
BricksOptions parse(const QStringList &args)
{
    BricksOptions o;
    const auto next = [&args](int &i) { return optionValue(args, i); };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--kind")) {
            // The value is lowercased, so "LEGO", "lego" and "17" all pick Kind::Lego, while
            // "ministeck" or "18" picks Ministeck.
            const QString v = next(i).toLower();
            if (v == QLatin1String("lego") || v == QLatin1String("17"))
                o.kind = Kind::Lego;
            else if (v == QLatin1String("ministeck") || v == QLatin1String("18"))
                o.kind = Kind::Ministeck;
            else
                throw UsageError{QStringLiteral("--kind: \"%1\" is neither lego nor ministeck").arg(args[i])};
        } else if (a == QLatin1String("--recipe")) {
            const QString v = next(i);
            const auto n = parseWholeNumber(v);
            // Only 0 to 17 inclusive are taken, so "-1" or "18" is refused.
            if (!n || *n < 0 || *n > 17)
                throw UsageError{QStringLiteral("--recipe: \"%1\" is not a recipe number from 0 to 17").arg(v)};
            o.recipe = int(*n);
        } else if (a == QLatin1String("--colours") || a == QLatin1String("--colors")) {
            // An empty list chooses no colour at all.
            QStringList list;
            const QString v = next(i);
            // A blank value gives an empty list rather than one empty name, and "5, red" gives "5"
            // and "red".
            if (!v.trimmed().isEmpty())
                for (const QString &part : v.split(QLatin1Char(',')))
                    list << part.trimmed();
            o.colours = list;
        } else if (a == QLatin1String("--parts-list")) {
            o.partsList = next(i);
        } else if (a == QLatin1String("--order-list")) {
            o.orderList = next(i);
        } else if (a == QLatin1String("--instructions")) {
            o.instructions = next(i);
        } else if (a == QLatin1String("--geometry") || a == QLatin1String("--mask") || a == QLatin1String("--glass") ||
                   a == QLatin1String("--text") || a == QLatin1String("--font")) {
            throw UsageError{QStringLiteral("unknown option \"%1\"").arg(a)};
        } else {
            o.rest << a;
        }
    }
    if (!o.kind)
        throw UsageError{QStringLiteral("--kind lego|ministeck is needed")};
    // The order list is a LEGO-only output, so Ministeck with --order-list is a usage error.
    if (!o.orderList.isEmpty() && *o.kind != Kind::Lego)
        throw UsageError{QStringLiteral("--order-list is for LEGO mosaics only")};
    // An option that is present but whose value came out empty is refused, because an empty path
    // later means the file is skipped.
    const std::pair<const char *, const QString *> files[] = {
        {"--parts-list", &o.partsList}, {"--order-list", &o.orderList}, {"--instructions", &o.instructions}};
    for (const auto &[option, file] : files)
        if (args.contains(QLatin1String(option)) && file->isEmpty())
            throw UsageError{QStringLiteral("%1 needs a file name").arg(QLatin1String(option))};
    return o;
}

// The dataset colours named by number or by name, or why one is not in the dataset.
std::optional<QString> checkColours(core::CoreSession &session, const QStringList &names)
{
    const bricks::ColourDataset &d = bricks::state(session).dataset;
    session::Control &list = session.controls.at(QStringLiteral("ColorsList"));
    // Starts with every item unchecked, so after success exactly the named colours are checked,
    // whatever a recipe or project chose before.
    std::vector<bool> checks(list.itemChecks.size(), false);
    for (const QString &name : names) {
        bool found = false;
        // A name that parses as a whole number is matched by number only. Other names match
        // case-insensitively. Every dataset colour that matches gets checked, not just the first.
        const auto number = parseWholeNumber(name);
        // Bounded by both sizes, so dataset colours beyond the list's items can never be checked.
        for (size_t i = 0; i < d.colours.size() && i < checks.size(); ++i) {
            const bricks::DatasetColour &c = d.colours[i];
            if ((number && c.number == *number) || (!number && c.name.compare(name, Qt::CaseInsensitive) == 0)) {
                checks[i] = true;
                found = true;
            }
        }
        // Returns on the first unknown name before the assignment below, which leaves the list as
        // it was.
        if (!found)
            return QStringLiteral("--colours: \"%1\" is no colour number or name of the %2 dataset")
                .arg(name, d.library);
    }
    list.itemChecks = checks;
    return std::nullopt;
}

// Collects the --info facts from BrickState and the result bitmap. The colour entries come out in
// dataset index order because cells is a std::map.
QJsonObject facts(const core::CoreSession &session, qint64 elapsed)
{
    const bricks::BrickState &st = bricks::state(session);
    const bricks::ColourDataset &d = st.dataset;
    QJsonObject j;
    j[QStringLiteral("Kind")] = st.datasetKind == Kind::Lego ? QStringLiteral("lego") : QStringLiteral("ministeck");
    j[QStringLiteral("BrickColumns")] = st.BrickColumns;
    j[QStringLiteral("BrickRows")] = st.BrickRows;
    j[QStringLiteral("BrickCellSize")] = st.BrickCellSize;
    j[QStringLiteral("OutputWidth")] = session.ResultBitmap.width();
    j[QStringLiteral("OutputHeight")] = session.ResultBitmap.height();
    j[QStringLiteral("UncoveredCells")] = st.uncoveredCells;

    // Cells by colour as the bricks cover them.
    std::map<int, qint64> cells;
    // A record with columns -2 adds one cell. One with at least one column and one row adds its
    // area, so a 2 by 4 brick adds 8 to its colour. Records with other values add nothing.
    for (int x = 0; x < st.BrickColumns; ++x)
        for (int y = 0; y < st.BrickRows; ++y) {
            const bricks::CellRecord &r = st.record(x, y);
            if (r.columns == -2)
                ++cells[r.colourIndex];
            else if (r.columns >= 1 && r.rows >= 1)
                cells[r.colourIndex] += qint64(r.columns) * r.rows;
        }
    QJsonArray colours;
    for (const auto &[index, count] : cells) {
        const bricks::DatasetColour &c = d.colours[size_t(index)];
        colours.append(QJsonObject{{QStringLiteral("number"), c.number},
                                   {QStringLiteral("name"), c.name},
                                   {QStringLiteral("cells"), double(count)}});
    }
    j[QStringLiteral("Colours")] = colours;
    QJsonArray parts;
    // Each part entry reports the dataset colour's number rather than its index.
    for (const bricks::PartCount &p : bricks::partsList(session))
        parts.append(QJsonObject{{QStringLiteral("stone"), p.stone},
                                 {QStringLiteral("colour"), d.colours[size_t(p.colour)].number},
                                 {QStringLiteral("count"), p.count},
                                 {QStringLiteral("listed"), p.listed}});
    j[QStringLiteral("Bricks")] = parts;
    // The time measured in runBricks, which stops before any file is written.
    j[QStringLiteral("ElapsedMs")] = elapsed;
    return j;
}

} // namespace

// Builds the help text. The recipe list and the brick controls come from a throwaway CoreSession,
// so they show what LoadBrickRecipes loads and which controls the session defines.
QString bricksUsage()
{
    QString text = QStringLiteral(
        "usage: trevoglyn-cli bricks --kind lego|ministeck [--picture FILE] [--paper A5|A4|A3|A2|A1|A0]\n"
        "                            [--grid-size N] [--set NAME=VALUE]... [--recipe N] [--colours LIST]\n"
        "                            [--seed N] [--quality Q] --out FILE [--parts-list FILE.csv]\n"
        "                            [--order-list FILE.xml] [--instructions FILE.pdf] [--info]\n"
        "                            [--project FILE.prj] [--save-project FILE.prj]\n\n"
        "Makes a brick mosaic of the picture (the built-in default picture without --picture): LEGO or\n"
        "Ministeck, with the grid's shape taken from the mosaic grid of --paper and --grid-size.\n"
        "--recipe N applies colour recipe N (0 to 17) first; --colours takes dataset colour numbers or\n"
        "names, comma-separated, and uses exactly those. --seed makes the Ministeck laying repeatable.\n"
        "--parts-list writes the parts as CSV, --order-list the LEGO parts as a marketplace wanted list,\n"
        "--instructions the building instructions as PDF.\n"
        "--project FILE.prj starts from a LEGO or Ministeck project (then --kind may be left out): its\n"
        "settings, recipe, colour choice, picture and seed; other options override it. --save-project\n"
        "FILE.prj writes the project of this run.\n"
        "--info prints one JSON object: Kind, BrickColumns, BrickRows, BrickCellSize, OutputWidth,\n"
        "OutputHeight, UncoveredCells, Colours, Bricks, ElapsedMs.\n"
        "Exit status: 0 success, 2 usage error, 3 input, output or memory error, 1 failure of the program.\n\n"
        "Recipes:\n");
    CoreSession session;
    bricks::LoadBrickRecipes(session);
    const auto &recipes = bricks::state(session).recipes;
    // Recipes are listed by index, right-aligned in two places, so recipe 3 prints as "   3  "
    // followed by its name.
    for (size_t i = 0; i < recipes.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(int(i), 2).arg(recipes[i].name);
    text += QStringLiteral("\nBrick controls for --set (name, range, default, caption, what it does):\n");
    session.refreshValueLabels();
    // Only controls on the CommonBox and SpecificBox panels are listed as brick controls.
    text += controlLines(session, [](const session::Control &c) {
        return c.panel == QLatin1String("CommonBox") || c.panel == QLatin1String("SpecificBox");
    });
    return text;
}

// Returns the process exit status. With stage ArgumentsChecked it stops after checking the
// arguments and output paths, before any picture is loaded or file is written.
int runBricks(const QStringList &arguments, CommandStage stage)
{
    // --help anywhere among the arguments wins over everything else, even over invalid options.
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        printLine(stdout, bricksUsage());
        return kSuccess;
    }
    const auto usage = [](const QString &message) {
        printLine(stderr, QStringLiteral("trevoglyn-cli: ") + message);
        printLine(stderr, QStringLiteral("Try 'trevoglyn-cli bricks --help'."));
        return kUsageError;
    };
    BricksOptions b;
    QStringList args = arguments;
    ProjectArguments project;
    try {
        // Takes the project options out of args. The predicate tells takeProject whether --kind is
        // on the command line. Any status other than success is returned as it is.
        if (const int failed = takeProject(args, project, "bricks", "--kind",
                                           [](const QStringList &a) { return hasOption(a, {"--kind"}); });
            failed != kSuccess)
            return failed;
        b = parse(args);
    } catch (const UsageError &e) {
        return usage(e.message);
    }
    // parse throws unless a kind is set, so b.kind holds a value here. Its number becomes the
    // geometry.
    const int code = int(*b.kind);
    CoreSession session;
    Result<RenderOptions> parsed =
        parseRenderArguments(b.rest + QStringList{QStringLiteral("--geometry"), QString::number(code)});
    // The render options are checked against this session's controls, so an unknown --set name
    // fails here as a usage error.
    const Status checked = parsed ? applyGeometryAndCheckSets(*parsed, session) : Status::error(parsed.message());
    if (!checked)
        return usage(checked.message());
    RenderOptions o = parsed.take();
    // Vector and cell outputs belong to the render command and are refused here.
    if (!o.vector.isEmpty() || !o.cells.isEmpty())
        return usage(QStringLiteral("--vector and --cells go with 'trevoglyn-cli render'"));
    if (o.out.isEmpty())
        return usage(QStringLiteral("--out FILE is required"));
    if (project.project) {
        // Only project controls that this session has, that are settable and that are not pendulum
        // controls become sets. Other options can still override them.
        o.projectSets = projectSets(*project.project, [&](const QString &name) {
            const session::Control *c = session.controls.find(name);
            return c && isSettable(c->kind) && !pendulum::isPendulumControl(session, name);
        });
        // The project's picture is used only when --picture is absent, the project does not use
        // the built-in picture, and the file still exists.
        if (o.picture.isEmpty() && !project.project->builtInPicture && QFileInfo(project.project->picture).isFile())
            o.picture = project.project->picture;
    }
    // Every output path is checked before any work, so a bad --save-project fails before the
    // mosaic is built.
    if (const int refused = checkOutputs("bricks", {{"--out", o.out},
                                                    {"--parts-list", b.partsList},
                                                    {"--order-list", b.orderList},
                                                    {"--instructions", b.instructions},
                                                    {"--save-project", project.save}});
        refused != kSuccess)
        return refused;
    if (stage == CommandStage::ArgumentsChecked)
        return kSuccess;

    Console console;
    // Seeds the session's generator from --seed, or from the system when it is absent.
    console.attach(session, o.seed);
    ConsoleHost &host = console.host;
    bricks::BrickState &st = bricks::state(session);
    // fixedSeed and seed are set before seedFromProject, which is told whether --seed was given.
    st.fixedSeed = o.seed.has_value();
    st.seed = o.seed.value_or(0);
    seedFromProject(session, project, o.seed.has_value());
    reportProjectWarnings(project);
    bricks::wireBricks(session);

    QElapsedTimer timer;
    // The timer covers loading the input and building the mosaic.
    timer.start();
    if (const int failed = loadRenderInput(o, session, host); failed != kSuccess)
        return failed;
    session.FormReady = true;
    session.ownModes.at(code).chosen(session);
    // Finds the first RecipeBox value of the project that parses as a whole number, or none.
    const auto projectRecipe = [&]() -> std::optional<int> {
        if (project.project)
            for (const auto &[name, value] : project.project->controls)
                if (name == QLatin1String("RecipeBox"))
                    if (const auto n = parseWholeNumber(value))
                        return int(*n);
        return std::nullopt;
    }();
    // --recipe wins over the project's recipe. The value is set silently and then applied with
    // SelectBrickRecipe, before the colour choices below are set.
    if (const auto recipe = b.recipe ? b.recipe : projectRecipe) {
        session.controls.setValueSilently(QStringLiteral("RecipeBox"), *recipe);
        bricks::SelectBrickRecipe(session);
    }
    // The project's colour checks are copied index by index up to the shorter list, and only when
    // --colours is absent. Items beyond the saved list keep their state.
    if (!b.colours && project.project && project.project->colourChecks) {
        auto &checks = session.controls.at(QStringLiteral("ColorsList")).itemChecks;
        const std::vector<bool> &kept = *project.project->colourChecks;
        for (size_t i = 0; i < checks.size() && i < kept.size(); ++i)
            checks[i] = kept[i];
    }
    // An unknown colour is a usage error, even though the input is already loaded at this point.
    if (b.colours)
        if (const auto wrong = checkColours(session, *b.colours))
            return usage(*wrong);
    const auto &checks = session.controls.at(QStringLiteral("ColorsList")).itemChecks;
    // Whether the colours came from the recipe, the project or --colours, an empty choice only
    // warns.
    if (std::none_of(checks.begin(), checks.end(), [](bool on) { return on; }))
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: no colour is chosen, so every cell takes the "
                                         "dataset's first colour"));

    // Builds the mosaic. A failure shows up below as a notice or as an empty BrickPicture.
    pipeline::SetBasicSize(session);
    const qint64 elapsed = timer.elapsed();
    // Clears the progress bar before anything else goes to stderr.
    console.progress.finish();
    if (!session.lastNotice.isEmpty())
        return fail(kInputError, session.lastNotice);
    if (st.BrickPicture.isEmpty())
        return fail(kInputError, host.messages.value(0, QStringLiteral("the brick mosaic could not be made")));

    if (const Status written = raster::writePictureFile(o.out, session.ResultBitmap, o.quality); !written)
        return fail(kInputError, written.message());
    // An empty path counts as success, so options that were not given are skipped. Files are
    // written in order and the first failure stops the rest.
    const auto save = [](const QString &path, const QByteArray &bytes) {
        return path.isEmpty() ? Status::ok() : writeFileAtomically(path, bytes);
    };
    if (const Status s = save(b.partsList, bricks::partsListCsv(session)); !s)
        return fail(kInputError, QStringLiteral("%1: %2").arg(b.partsList, s.message()));
    if (const Status s = save(b.orderList, bricks::orderListXml(session)); !s)
        return fail(kInputError, QStringLiteral("%1: %2").arg(b.orderList, s.message()));
    // The instructions are written by bricks::writeInstructions itself, not through the atomic
    // save.
    if (!b.instructions.isEmpty())
        if (const Status s = bricks::writeInstructions(session, b.instructions); !s)
            return fail(kInputError, QStringLiteral("%1: %2").arg(b.instructions, s.message()));
    if (const Status saved = saveProjectArgument(project, session); !saved)
        return fail(kInputError, saved.message());
    // The JSON is printed on one compact line, with the project's facts added.
    if (o.info) {
        QJsonObject j = facts(session, elapsed);
        addProjectFacts(j, project);
        printLine(stdout, QString::fromUtf8(QJsonDocument(j).toJson(QJsonDocument::Compact)));
    }
    return kSuccess;
}

} // namespace tg::cli
