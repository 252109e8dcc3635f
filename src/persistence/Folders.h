#pragma once

#include "raster/Status.h"

#include <QString>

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
    /// temporary folder + "/trevoglyn-UID"; private to the user (preparePrivateFolder).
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

/// The settings file: data + "/Trevoglyn.ini".
QString settingsPath(const Folders &folders);

/// The folders the mosaic pipeline reads and writes (pictures, temporary, masks, sources).
session::Folders pipelineFolders(const Folders &folders);

} // namespace tg::persistence
