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
 * file without a word. A path naming a device or a pipe is written to as
 * it is (it cannot be replaced by a copy, and must not become a plain file);
 * a folder is refused. On failure the message is the system's reason; the
 * caller says which file and what it was.
 */
Status writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace tg
