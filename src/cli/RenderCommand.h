#pragma once

#include <QStringList>

namespace tg::cli {

/// Exit statuses of the batch renderer.
enum ExitCode { kSuccess = 0, kFailure = 1, kUsageError = 2, kInputError = 3 };

/// `trevoglyn-cli render ...`: arguments after the word "render".
int runRender(const QStringList &arguments);

/// The usage text, with every control that --set accepts.
QString renderUsage();

} // namespace tg::cli
