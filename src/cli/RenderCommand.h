#pragma once

#include "raster/Status.h"

#include <QStringList>
#include <functional>

namespace tg::session {
struct Session;
class Control;
} // namespace tg::session

namespace tg::cli {

/// Exit statuses of the batch renderer.
enum ExitCode { kSuccess = 0, kFailure = 1, kUsageError = 2, kInputError = 3 };

/// `trevoglyn-cli render ...`: arguments after the word "render".
int runRender(const QStringList &arguments);

/// The usage text, with every control that --set accepts.
QString renderUsage();

/// One help line per control that --set may set and `listed` picks: name, range, default, caption, hint.
QString controlLines(const session::Session &session, const std::function<bool(const session::Control &)> &listed);

/// The folder of an output file exists and can be written, and the file is not a folder.
Status checkOutputFolder(const QString &out);

} // namespace tg::cli
