#pragma once

#include "raster/Status.h"

#include <QLocale>

namespace tg::persistence {

struct Folders;

/**
 * Makes the folders the program needs before the settings are read:
 * - the temporary folder, always;
 * - the data folder and every subfolder that is missing; a masks or patterns
 *   folder made here gets the sample pictures, a scripts folder the sample
 *   scripts, a languages folder the language files the program carries;
 * - the settings file, when there is none, with the language list: the
 *   carried languages, the locale's language current when there is a file
 *   for it, else English.
 * Existing folders and files are never changed, so a user who removes a
 * sample keeps it removed. The message of a failure names every folder or
 * file that could not be made; the rest is still made.
 */
Status prepareDataFolder(const Folders &folders, const QLocale &locale = QLocale::system());

} // namespace tg::persistence
