#pragma once

#include "raster/Status.h"

namespace tg::persistence {

struct Folders;

/**
 * Makes the folders the program needs before the settings are read:
 * - the temporary folder, always;
 * - the data folder and every subfolder that is missing; a masks or patterns
 *   folder made here gets the sample pictures;
 * - the settings file, when there is none, with the English language entry.
 * Existing folders and files are never changed, so a user who removes a
 * sample keeps it removed. The message of a failure names every folder or
 * file that could not be made; the rest is still made.
 */
Status prepareDataFolder(const Folders &folders);

} // namespace tg::persistence
