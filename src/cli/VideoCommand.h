#pragma once

#include "cli/RenderCommand.h"

#include <QStringList>

namespace tg::cli {

/// `trevoglyn-cli video --script FILE ... --out FILE.avi`: makes a mosaic video.
int runVideo(const QStringList &arguments, CommandStage stage = CommandStage::Whole);

} // namespace tg::cli
