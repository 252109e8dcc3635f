#pragma once

// Project files (".prj"): the state of the control panel that makes a mosaic, a pendulum figure or a
// brick mosaic, and our own section that lets a project make its picture again byte for byte.

#include "raster/Status.h"
#include "session/SessionFwd.h"
#include "session/SettingsFile.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace tg::persistence {

/// The section of our own that a reader which does not know it skips.
inline constexpr const char *kReproductionSection = "Reproduction";

/// What a project file holds, read without touching a session.
struct Project
{
    QString path;
    /// The file name without its folder and its extension (the status panel and the messages show it).
    QString name;
    /// The file itself: the pendulum block is read from it.
    session::SettingsFile file;

    /// The [Project] keys in the order of the table, each as (control, value) with the defaults applied;
    /// the first is the mode box.
    std::vector<std::pair<QString, double>> values;
    int pattern = 0;

    /// Mode 9: the kaleidoscope stroke's points that were read (all of them unless one did not parse).
    std::vector<QPoint> kaleidoscope;
    /// Mode 9: a point did not parse, so the stroke is not restored.
    bool kaleidoscopeBad = false;
    /// Mode 9: points beyond the stroke buffer that were left out.
    int kaleidoscopeLeftOut = 0;

    // --- Our own section -------------------------------------------------------------------------
    bool reproducible = false;
    /// Every control the panel had, by component name, as text (numbers, or an edit's text).
    std::vector<std::pair<QString, QString>> controls;
    bool builtInPicture = false;
    QString picture;
    QString pictureHash;
    QString mask;
    QString maskHash;
    QString glass;
    QString glassHash;
    QString textFont;
    std::optional<uint32_t> textColour; ///< $RRGGBB
    std::optional<QSize> viewer;
    std::optional<uint32_t> seed;
    std::optional<std::vector<bool>> colourChecks;
    /// The strokes of the drawing boards, as drawn (codes 9, 10, 11).
    std::optional<std::vector<std::vector<QPoint>>> strokes;
};

/// Adds ".prj" to a chosen name that has no extension.
QString withProjectExtension(const QString &chosen);

/// The name the messages use: the file name without its folder and its extension.
QString projectName(const QString &path);

/**
 * Reads a project file. A file that does not exist, is not a plain file or cannot be read is an error
 * naming it and the reason; a file that exists reads with the defaults for whatever it lacks.
 */
Result<Project> readProjectFile(const QString &path);

/**
 * The text of the project of the session's controls: [Project], [Kaleidoscope] in mode 9, the pendulum
 * block and our own section.
 */
QByteArray projectText(session::Session &session);

/// Writes projectText beside the file and renames it over the old one; on failure the old file stays.
Status writeProjectFile(session::Session &session, const QString &path);

/// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
QString fileSha256(const QString &path);

/// The kaleidoscope point of a project ("%6d %6d"): characters 1-6 are x, 7-18 y, blanks trimmed.
std::optional<QPoint> parseKaleidoscopePoint(const QString &text);

/**
 * What the project's own section says of its files that the reader should hear: a file that is missing
 * or whose content changed since the project was saved (it is used anyway).
 */
QStringList sourceWarnings(const Project &project);

// --- The window's handlers -----------------------------------------------------------------------

/// WriteProject: writes the file and says so (the full path), or why it could not be written.
Status WriteProject(session::Session &session, const QString &path);

/**
 * ReadProject: sets the controls from the file with no run meanwhile (the mode through the mode box as
 * the user would choose it), restores what our own section holds, then draws the pendulum figure of
 * modes 15 and 16 or makes one mosaic run. A file that cannot be read changes nothing.
 */
Status ReadProject(session::Session &session, const QString &path,
                   const std::function<void()> &beforeRun = {});

/// "Save project", "Open project" and "Delete project" with their dialogs in the projects folder.
/// Save returns the file it wrote, which is then the project in force (its name in the status bar); Open
/// returns the file it opened (nothing when cancelled or refused); beforeRun as in ReadProject.
std::optional<QString> SaveProject(session::Session &session);
std::optional<QString> LoadProject(session::Session &session, const std::function<void()> &beforeRun = {});
void DeleteProject(session::Session &session);

/// The filter of the project dialogs.
QStringList projectFilters();

} // namespace tg::persistence
