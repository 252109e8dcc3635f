#pragma once

#include <QStringList>

namespace tg::cli {

/// `trevoglyn-cli script FILE`: the script's pattern, its warnings and the frame table as CSV.
int runScript(const QStringList &arguments);

} // namespace tg::cli
