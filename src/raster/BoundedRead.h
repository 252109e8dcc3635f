#pragma once

#include "raster/Status.h"

#include <QByteArray>
#include <QString>

namespace tg {

/**
 * Reads a whole file of at most maxBytes. Only regular files are read:
 * devices (/dev/zero, /dev/urandom), named pipes and sockets are refused
 * before anything is read from them, since they may never end or block the
 * program. The limit holds while reading too, so a file that grows meanwhile
 * is refused rather than read past it. Paths starting with ':' are the
 * program's own resources.
 *
 * Messages name the path: "PATH: the file does not exist", "PATH: is a
 * folder, not a file", "PATH: is not a regular file ...", "PATH: the file is
 * too large to be read (more than N MB)", or the system's reason for a file
 * that cannot be opened or read.
 */
Result<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

} // namespace tg
