#pragma once

#include <QStringList>

namespace tg::cli {

/// `trevoglyn-cli video --script FILE ... --out FILE.avi`: makes a mosaic video.
int runVideo(const QStringList &arguments);

} // namespace tg::cli
