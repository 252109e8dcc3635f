#pragma once

#include "persistence/ProjectFile.h"
#include "raster/Status.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <optional>

namespace tg::session {
struct Session;
}

namespace tg::cli {

/// --project FILE and --save-project FILE of the render, pendulum and bricks commands.
struct ProjectArguments
{
    QString load; ///< --project
    QString save; ///< --save-project
    std::optional<persistence::Project> project;
    /// What the project's files say that the user should hear (printed, and in --info Warnings).
    QStringList warnings;
};

/// Takes --project FILE and --save-project FILE out of the arguments; a UsageError when a name is missing.
ProjectArguments takeProjectArguments(QStringList &arguments);

/**
 * What every command does with its project options first: takes them out of the arguments, reads the
 * project, refuses one of another kind than `command` makes, and lets its Pattern stand in for
 * `modeOption` unless `modeGiven` finds the mode among the arguments. Returns kSuccess, or the exit status
 * after saying why; a UsageError when a file name is missing.
 */
int takeProject(QStringList &arguments, ProjectArguments &project, const char *command, const char *modeOption,
                const std::function<bool(const QStringList &)> &modeGiven);

/// Reads the --project file (an input error naming it and the reason) and collects its warnings.
Status readProjectArgument(ProjectArguments &project);

/// True when one of the options is among the arguments.
bool hasOption(const QStringList &arguments, std::initializer_list<const char *> options);

/**
 * The controls the project sets, as --set would give them: the [Project] values, then every control our
 * own section keeps, each only when `accept` takes its name. The mode box is not among them.
 */
QList<QPair<QString, QString>> projectSets(const persistence::Project &project,
                                           const std::function<bool(const QString &)> &accept);

/// The project's name for --info ("" without --project).
QString projectInfoName(const ProjectArguments &project);

/// Writes --save-project after a run; an input error naming the file when it cannot be written.
Status saveProjectArgument(const ProjectArguments &project, session::Session &session);

/// Exit status 2 with a message when the project is of another kind than the command makes ("render",
/// "pendulum", "bricks"); kSuccess (0) when it fits.
int projectUsageError(const persistence::Project &project, const char *command);

/// The project's warnings on stderr.
void reportProjectWarnings(const ProjectArguments &project);

/// --info: Project (with --project) and Warnings.
void addProjectFacts(QJsonObject &facts, const ProjectArguments &project);

/**
 * Unless --seed was given: the run starts from the project's seed, or, when a project is to be saved, from
 * a fresh one the project keeps.
 */
void seedFromProject(session::Session &session, const ProjectArguments &project, bool seedGiven);

} // namespace tg::cli
