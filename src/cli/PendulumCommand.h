#pragma once

#include "cli/RenderCommand.h"

#include <QStringList>

namespace tg::cli {

/// `trevoglyn-cli pendulum ...`: arguments after the word "pendulum".
int runPendulum(const QStringList &arguments, CommandStage stage = CommandStage::Whole);

/// The usage text of the pendulum command, with its controls.
QString pendulumUsage();

} // namespace tg::cli
