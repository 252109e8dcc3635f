#pragma once

#include "pipeline/Controls.h"

#include <span>

namespace tg::pipeline {

/// Every control of the window, panel by panel, with its range, default and caption.
std::span<const ControlSpec> allControlSpecs();

/// The geometry names of the mode box in code order, as the window shows them without a language file.
QStringList builtInGeometryNames();

} // namespace tg::pipeline
