#pragma once

#include <QString>
#include "cli/RenderCommand.h"

#include <QStringList>

namespace tg::cli {

/// `trevoglyn-cli bricks ...`: arguments after the word "bricks".
int runBricks(const QStringList &arguments, CommandStage stage = CommandStage::Whole);
/// The usage text, with the recipes and the brick controls.
QString bricksUsage();

} // namespace tg::cli
