#pragma once

#include "raster/Status.h"

#include <QByteArray>
#include <QString>

namespace tg {

/**
 * Writes bytes to path atomically: into a temporary file beside it, renamed
 * over the old file only when every byte was written. The file is opened
 * unbuffered so that a short write (full disk, file-size limit) is seen:
 * buffered, the bytes would only go out at commit, which keeps a truncated
 * file without a word. A symbolic link is written through: the file it names
 * is replaced and the link stays. A path naming a device or a pipe is written
 * to as it is (it cannot be replaced by a copy, and must not become a plain
 * file); a pipe that no program reads is refused at once instead of waiting
 * for a reader. A folder is refused. On failure the message is the system's
 * reason; the caller says which file and what it was.
 */
Status writeFileAtomically(const QString &path, const QByteArray &bytes);

/**
 * The file a write to path lands in: path itself, or the file its symbolic
 * links lead to (which need not exist yet), made absolute. A temporary file
 * that is renamed into place belongs beside this file, not beside the link.
 */
QString writeTarget(const QString &path);

/**
 * Opens a device or named pipe for writing without waiting: a pipe that no
 * program reads is refused at once with a message that says so. The
 * descriptor blocks as usual once it is open. Returns the descriptor, which
 * the caller closes.
 */
Result<int> openDeviceForWriting(const QString &path);

/**
 * Puts a finished file (written beside writeTarget(path)) where path names,
 * by the rule of writeFileAtomically: renamed over a regular file in one
 * step, so the old file stays until the new one is whole; copied into a
 * device or pipe and then removed. On failure the finished file is removed
 * and the message is the system's reason.
 */
Status moveIntoPlace(const QString &finished, const QString &path);

} // namespace tg
