#pragma once

#include "cli/RenderCommand.h"

#include <QStringList>

namespace tg::cli {

/**
 * `trevoglyn-cli ARGUMENTS...`: the command word and what follows it, as main() hands them over (without
 * the program's name). Prints the overview for no arguments or --help; an unknown command is a usage
 * error. The stage says how far render, pendulum, bricks and video go; the other commands only read.
 */
int runCommand(QStringList args, CommandStage stage = CommandStage::Whole);

} // namespace tg::cli
