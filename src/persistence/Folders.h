#pragma once

#include "raster/Status.h"

#include <QString>
#include <memory>
#include <sys/types.h>

namespace tg::session {
struct Folders;
}

namespace tg::persistence {

/**
 * Every folder the program uses, computed once at start-up and fixed while
 * it runs. Paths have no trailing separator.
 */
struct Folders
{
    QString program;    ///< the folder of the program's own file
    /// Scratch files: $TEMP + "/Trevoglyn", else $XDG_RUNTIME_DIR + "/trevoglyn", else the system's
    /// temporary folder + "/trevoglyn-UID"; private to the user (preparePrivateFolder). Once
    /// prepareWorkingFolder has run, the working folder of this process inside that folder.
    QString temporary;
    QString pictures;   ///< the user's pictures folder: saved results, big graphs
    QString data;       ///< documents + "/Orvane/Trevoglyn", or $TREVOGLYN_DATA: settings file and the rest
    /// data + "/Languages": the language files (".lan"), where translators add theirs
    QString languages;
    QString video;      ///< data + "/Video"
    QString masks;      ///< data + "/Masks": mask pictures
    QString sources;    ///< data + "/Sources": where the picture dialog starts
    QString projects;   ///< data + "/Projects": project files
    QString patterns;   ///< data + "/Patterns": drawn-line pictures
    QString geometries; ///< data + "/Geometries": geometry files
    QString scripts;    ///< data + "/Scripts": animation scripts
    QString pendulums;  ///< data + "/Pendulums"
    QString skins;      ///< data + "/Skins": skin files
};

/**
 * Computes the folders from the system: the program folder from the running
 * application (a QCoreApplication must exist), the data folder from the
 * environment variable TREVOGLYN_DATA when it is set, else from the user's
 * documents folder. Nothing is created; see prepareDataFolder.
 * A known folder the system cannot tell is empty, so the folders derived
 * from it become relative names.
 */
Folders computeFolders();

/**
 * Makes the folder (mode 0700) unless it is there, and checks that it is the user's own: a folder that is
 * a link, not a folder, or another user's is refused, and a fresh private folder under the system's
 * temporary folder takes its place in `folder`; the message says so. A folder of ours that others may
 * read is made private.
 */
Status preparePrivateFolder(QString &folder);

class WorkingFolder;
Status prepareWorkingFolder(Folders &folders, std::unique_ptr<WorkingFolder> &owner);

/**
 * A folder of one process's working files (the source copy, the video, the stud pictures...) inside the
 * user's private folder, so that two windows of one user never write each other's files. Its name,
 * "<pid>-XXXXXX", tells which process owns it; it is removed with everything in it when this object goes.
 */
class WorkingFolder
{
public:
    /// Makes a fresh working folder of this process (mode 0700, by mkdtemp) inside `parent`.
    static Result<std::unique_ptr<WorkingFolder>> make(const QString &parent);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    const QString &path() const { return m_path; }

private:
    friend Status prepareWorkingFolder(Folders &, std::unique_ptr<WorkingFolder> &);
    explicit WorkingFolder(QString path) : m_path(std::move(path)) {}
    QString m_path;
    QString m_alsoRemoveWhenEmpty;
};

/// The process that owns a working folder of this name ("<pid>-XXXXXX"), or 0 for any other name.
pid_t workingFolderOwner(const QString &name);

/**
 * Removes the working folders in `parent` whose process no longer runs (kill(pid, 0) fails with ESRCH);
 * the folder of a live process, a link, another user's folder and any other name stay. Returns how many
 * were removed.
 */
int removeAbandonedWorkingFolders(const QString &parent);

/**
 * Removes `path` with everything below it. A link met on the way is removed itself, never what it
 * names, and nothing outside `path` is touched. False when something could not be removed.
 */
bool removeFolderTree(const QString &path);

/**
 * Makes the private folder ready (preparePrivateFolder), removes the working folders that ended
 * processes left there, and makes this process's own working folder, which becomes
 * `folders.temporary` and is removed when `owner` goes. When none can be made the private folder
 * itself is used and the message says why.
 */
Status prepareWorkingFolder(Folders &folders, std::unique_ptr<WorkingFolder> &owner);

/// The settings file: data + "/Trevoglyn.ini".
QString settingsPath(const Folders &folders);

/// The folders the mosaic pipeline reads and writes (pictures, temporary, masks, sources).
session::Folders pipelineFolders(const Folders &folders);

} // namespace tg::persistence
