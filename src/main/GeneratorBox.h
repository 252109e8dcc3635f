#pragma once

class QGroupBox;

namespace tg::ui {

class ControlBinder;

/**
 * The geometry generator's box ("MathBox") as a table: the column headings
 * Type, Length and Intensity over six rows of a slot's switch, shape and two
 * sliders; the arrangement and density below with their labels, then the
 * buttons.
 */
void layOutGeneratorBox(QGroupBox *box, ControlBinder &binder);

} // namespace tg::ui
