#pragma once

#include <QStringList>

namespace tg::cli {

/// `trevoglyn-cli codecs`: the compressors of AVI videos, one a line: the code, a tab, the description.
int runCodecs(const QStringList &arguments);

} // namespace tg::cli
