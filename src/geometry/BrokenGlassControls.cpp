/*
 * Declares the broken glass panel: a group box holding five sliders, each between a caption and a
 * value label, a shade spin edit and four check boxes, plus hover hints for them.
 * registerBrokenGlassControls hands both tables and the label refresher to the registry. The
 * refresher rewrites each value label from its slider, and uses brokenGlassRatio for the shape
 * slider.
 */
#include "geometry/BrokenGlass.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

namespace tg::geometry {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

// Each slider sits between its caption and the label that shows its value.
// clang-format off
const ControlSpec kGlassControls[] = {
    {"GlassBox",   K::GroupBox, "PatPanel2", 0, 0, 1, 0, "Broken glass"},
    {"Label50",    K::Label,    "GlassBox",  0, 0, 1, 0, "Mirror size"},
    {"SizeBar",    K::TrackBar, "GlassBox",  0, 25, 1, 16, ""},
    {"SizeLbl",    K::Label,    "GlassBox",  0, 0, 1, 0, "64"},
    {"Label54",    K::Label,    "GlassBox",  0, 0, 1, 0, "Mirror hgt/wid ratio"},
    {"OrientBar",  K::TrackBar, "GlassBox",  0, 100, 1, 50, ""},
    {"OrientLbl",  K::Label,    "GlassBox",  0, 0, 1, 0, "1.0"},
    {"Label52",    K::Label,    "GlassBox",  0, 0, 1, 0, "Mirror angle"},
    {"AngleBar",   K::TrackBar, "GlassBox",  0, 100, 1, 40, ""},
    {"AngleLbl",   K::Label,    "GlassBox",  0, 0, 1, 0, "40"},
    {"Label56",    K::Label,    "GlassBox",  0, 0, 1, 0, "Random placement"},
    {"RandBar",    K::TrackBar, "GlassBox",  0, 10, 1, 2, ""},
    {"RandLbl",    K::Label,    "GlassBox",  0, 0, 1, 0, "2"},
    {"Label58",    K::Label,    "GlassBox",  0, 0, 1, 0, "Rotation"},
    {"RotBar",     K::TrackBar, "GlassBox",  0, 45, 1, 12, ""},
    {"RotLbl",     K::Label,    "GlassBox",  0, 0, 1, 0, "12"},
    {"Label34",    K::Label,    "GlassBox",  0, 0, 1, 0, "Type of shade"},
    {"SpinShade",  K::SpinEdit, "GlassBox",  1, 8, 1, 3, ""},
    {"ShadeBox",   K::CheckBox, "GlassBox",  0, 1, 1, 1, " Show shade"},
    {"OutlineBox", K::CheckBox, "GlassBox",  0, 1, 1, 0, " Show mirror outline"},
    {"FrameBox",   K::CheckBox, "GlassBox",  0, 1, 1, 0, " Apply mask"},
    {"CBTrim",     K::CheckBox, "GlassBox",  0, 1, 1, 0, " Trim white"},
};
// clang-format on

const session::ControlHint kGlassHints[] = {
    {"SizeBar", "Size of the mirror pieces: the larger the value, the fewer pieces across (50 down to 5)."},
    {"OrientBar",
     "Shape of the pieces, from twice as high as wide on the left to half as high on the right."},
    {"AngleBar", "How far from its own place each piece takes its part of the picture."},
    {"RandBar", "How far each piece is moved from its place in the grid; 0 lays the pieces edge to edge."},
    {"RotBar", "The largest angle, in degrees, by which a piece is turned either way."},
    {"SpinShade", "Softness and distance of the shadow under each piece, 1 to 8 pixels."},
    {"ShadeBox", "Gives every moved piece a soft shadow."},
    {"OutlineBox", "Draws a thin white frame round every piece."},
    {"FrameBox", "Shapes every moved piece with the selected mask picture."},
    {"CBTrim", "Crops the white paper round the laid pieces from the result."},
};

void refreshGlassLabels(session::Session &session)
{
    session::ControlModel &ui = session.controls;
    // Returns without any change when SizeLbl is not in the control model, so calling the
    // refresher while this panel is absent does nothing.
    if (!ui.find(QStringLiteral("SizeLbl")))
        return;
    // Shows four times the slider value. The default 16 gives 64, which is the caption the table
    // starts with, and the range 0..25 gives 0..100.
    ui.setCaption(QStringLiteral("SizeLbl"), QString::number(4 * ui.intValue(QStringLiteral("SizeBar"))));
    // Shows the ratio with one decimal, so the default 50 shows 1.0.
    ui.setCaption(QStringLiteral("OrientLbl"),
                  QString::asprintf("%2.1f", brokenGlassRatio(ui.intValue(QStringLiteral("OrientBar")))));
    ui.setCaption(QStringLiteral("AngleLbl"), QString::number(ui.intValue(QStringLiteral("AngleBar"))));
    ui.setCaption(QStringLiteral("RandLbl"), QString::number(ui.intValue(QStringLiteral("RandBar"))));
    ui.setCaption(QStringLiteral("RotLbl"), QString::number(ui.intValue(QStringLiteral("RotBar"))));
}

} // namespace

double brokenGlassRatio(int orient)
{
    // Height-to-width ratio from the shape slider: 50 gives 1, 100 gives 0.5 (50/100) and 75 gives
    // about 0.67, while 25 gives 1.5 and 0 gives 2 ((100-0)/50). Values of 50 and above take the
    // first branch, so orient 0 never divides.
    return orient >= 50 ? 50.0 / orient : (100.0 - orient) / 50.0;
}

// Adds the control table, the hints and the label refresher to the registry.
void registerBrokenGlassControls(session::ControlRegistry &registry)
{
    registry.addTable(kGlassControls);
    registry.addHints(kGlassHints);
    registry.addLabelRefresher(&refreshGlassLabels);
}

} // namespace tg::geometry
