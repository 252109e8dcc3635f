/*
 * Handles --project and --save-project for the commands. takeProject removes both options from the
 * arguments, reads the project and its warnings, refuses a project whose Pattern belongs to
 * another command, and prepends the mode option when the arguments lack it. The other functions,
 * called later in a run, turn project values into --set-style pairs, choose the seed, print the
 * warnings, add --info facts and write the project after the run.
 */
#include "cli/ProjectOptions.h"

#include "cli/RenderCommand.h"
#include "cli/RenderOptions.h"
#include "session/Session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <random>

namespace tg::cli {

ProjectArguments takeProjectArguments(QStringList &arguments)
{
    ProjectArguments p;
    // i only advances past other arguments. After a match the pair is removed and the same index
    // is looked at again: ["--project","a.prj","--out","x.png"] leaves ["--out","x.png"]. A
    // repeated option keeps its last value.
    for (int i = 0; i < arguments.size();) {
        const QString &a = arguments[i];
        QString *target = a == QLatin1String("--project")        ? &p.load
                          : a == QLatin1String("--save-project") ? &p.save
                                                                 : nullptr;
        if (!target) {
            ++i;
            continue;
        }
        // A copy of i goes to optionValue, so i is not moved and still points at the option when
        // the pair is removed.
        int at = i;
        const QString value = optionValue(arguments, at);
        if (value.isEmpty())
            throw UsageError{QStringLiteral("%1 needs a file name").arg(a)};
        *target = value;
        arguments.remove(i, 2);
    }
    return p;
}

Status readProjectArgument(ProjectArguments &p)
{
    // Without --project the project stays empty, and later functions treat the run as having no
    // project.
    if (p.load.isEmpty())
        return Status::ok();
    Result<persistence::Project> read = persistence::readProjectFile(p.load);
    if (!read)
        return Status::error(read.message());
    p.project = read.take();
    p.warnings = persistence::sourceWarnings(*p.project);
    if (p.project->kaleidoscopeBad)
        p.warnings << QStringLiteral("%1: a kaleidoscope point does not parse; the stroke is not restored")
                          .arg(p.load);
    if (p.project->kaleidoscopeLeftOut > 0)
        p.warnings << QStringLiteral("%1: the kaleidoscope stroke holds more points than the stroke buffer; "
                                     "the last %2 were left out")
                          .arg(p.load)
                          .arg(p.project->kaleidoscopeLeftOut);
    return Status::ok();
}

int takeProject(QStringList &arguments, ProjectArguments &project, const char *command, const char *modeOption,
                const std::function<bool(const QStringList &)> &modeGiven)
{
    project = takeProjectArguments(arguments);
    if (const Status read = readProjectArgument(project); !read)
        return fail(kInputError, read.message());
    // Without a project the arguments are left as they are and the mode must be given on the
    // command line.
    if (!project.project)
        return kSuccess;
    if (const int wrong = projectUsageError(*project.project, command); wrong != kSuccess)
        return wrong;
    if (!modeGiven(arguments))
        arguments = QStringList{QLatin1String(modeOption), QString::number(project.project->pattern)} + arguments;
    return kSuccess;
}

bool hasOption(const QStringList &arguments, std::initializer_list<const char *> options)
{
    for (const char *option : options)
        if (arguments.contains(QLatin1String(option)))
            return true;
    return false;
}

QList<QPair<QString, QString>> projectSets(const persistence::Project &project,
                                           const std::function<bool(const QString &)> &accept)
{
    QList<QPair<QString, QString>> sets;
    // [Project] values come first and the section's controls second. A name found in both appears
    // twice, so applying the pairs in order leaves the control's text. The mode box is skipped in
    // both: exact case for values, any case for controls.
    for (const auto &[name, value] : project.values)
        if (name != QLatin1String("PatternBox") && accept(name))
            sets.append({name, QString::number(value)});
    for (const auto &[name, text] : project.controls)
        if (name.compare(QLatin1String("PatternBox"), Qt::CaseInsensitive) != 0 && accept(name))
            sets.append({name, text});
    return sets;
}

QString projectInfoName(const ProjectArguments &project)
{
    return project.project ? project.project->name : QString();
}

Status saveProjectArgument(const ProjectArguments &project, session::Session &session)
{
    if (project.save.isEmpty())
        return Status::ok();
    return persistence::writeProjectFile(session, project.save);
}

int projectUsageError(const persistence::Project &p, const char *command)
{
    const int pattern = p.pattern;
    // Patterns 15 and 16 are pendulum projects, 17 and 18 brick mosaics, and the rest of 0..18
    // belong to render. Pattern 16 under "render" is refused as a pendulum drawing. Pattern 25
    // under "render" fits by kind but fails the range check and is named as no mode.
    const bool pendulumProject = pattern == 15 || pattern == 16;
    const bool bricksProject = pattern == 17 || pattern == 18;
    const bool fits = QLatin1String(command) == QLatin1String("pendulum") ? pendulumProject
                      : QLatin1String(command) == QLatin1String("bricks") ? bricksProject
                                                                           : !pendulumProject && !bricksProject;
    if (fits && pattern >= 0 && pattern <= 18)
        return kSuccess;
    const QString kind = pendulumProject ? QStringLiteral("a pendulum drawing ('trevoglyn-cli pendulum')")
                         : bricksProject ? QStringLiteral("a brick mosaic ('trevoglyn-cli bricks')")
                         : pattern >= 0 && pattern <= 18 ? QStringLiteral("a mosaic ('trevoglyn-cli render')")
                                                         : QStringLiteral("no mode the program has");
    printLine(stderr, QStringLiteral("trevoglyn-cli: --project %1: its Pattern %2 is %3")
                          .arg(p.path)
                          .arg(pattern)
                          .arg(kind));
    printLine(stderr, QStringLiteral("Try 'trevoglyn-cli %1 --help'.").arg(QLatin1String(command)));
    return kUsageError;
}

void reportProjectWarnings(const ProjectArguments &project)
{
    for (const QString &warning : project.warnings)
        printLine(stderr, QStringLiteral("trevoglyn-cli: warning: ") + warning);
}

void addProjectFacts(QJsonObject &facts, const ProjectArguments &project)
{
    if (project.project)
        facts[QStringLiteral("Project")] = projectInfoName(project);
    // Warnings is always present, as an empty array when there are none, while Project appears
    // only with --project.
    facts[QStringLiteral("Warnings")] = QJsonArray::fromStringList(project.warnings);
}

void seedFromProject(session::Session &session, const ProjectArguments &project, bool seedGiven)
{
    if (seedGiven)
        return;
    if (project.project && project.project->seed)
        session.nextRunSeed = *project.project->seed;
    else if (!project.save.isEmpty())
        session.nextRunSeed = uint32_t(std::random_device{}()); // so the saved project can make it again
}

} // namespace tg::cli
