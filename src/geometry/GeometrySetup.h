#pragma once

namespace tg::pipeline {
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
 * Prepares the controls for a geometry of code 0..8: the common reset of a
 * mode change, then every slider of the geometry gets its range, default and
 * caption and is shown (the others are hidden), and the geometry's own
 * check-box set-up is applied. Sets GeometryType and the mode box.
 */
void applyGeometrySetup(pipeline::Session &session, int code);

} // namespace tg::geometry
