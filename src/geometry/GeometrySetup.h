#pragma once

namespace tg::session {
struct Session;
}

namespace tg::geometry {

/// One geometry slider: range, default and the message number of its caption (0: hidden).
struct SliderSetup
{
    int minimum = 0;
    int maximum = 100;
    int defaultValue = 0;
    int caption = 0;
};

/// The six sliders of a parametric geometry (codes 0..8).
const SliderSetup *sliderSetup(int code);

/**
 * The reset every mode change starts with, for any code 0..18: the update
 * button, grid and automatic boxes enabled, the geometry-only boxes disabled,
 * "Skip centre area" unticked, every slider and every pattern sub-panel
 * hidden, the slider captions of the code (empty for codes without sliders)
 * with their labels shown exactly when the caption is not empty, the update
 * button's caption, the drawing-board tab hidden, "Tube shade" unticked
 * unless the code is a tube, and the result page active unless the mode draws.
 */
void resetModeControls(session::Session &session, int code);

/**
 * The captions the mode in force makes of the texts, made again after a
 * language switch: the slider captions of its code and the drawing board's
 * box title (kaleidoscope or free drawing).
 */
void refreshGeometryTexts(session::Session &session);

/**
 * Prepares the controls for a geometry of code 0..8: the common reset of a
 * mode change, then every slider of the geometry gets its range, default and
 * caption and is shown (the others are hidden), the deform controls are
 * shown, and the geometry's own check-box set-up is applied. Sets
 * GeometryType and the mode box, and refreshes the value labels.
 */
void applyGeometrySetup(session::Session &session, int code);

} // namespace tg::geometry
