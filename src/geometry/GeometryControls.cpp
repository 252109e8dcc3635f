/*
 * Registers the pattern panel's Deform control box: six sliders, their captions and value labels,
 * and one shared hint. It also adds a label refresher that writes each slider's current value into
 * its value label. It then registers the text refresher and the drawing board, generator, smart
 * grid and broken glass controls, so one call sets up every geometry control. TrackBarP1 alone
 * runs from -50, and the other five sliders start at 0.
 */
#include "geometry/GeometryControls.h"

#include "geometry/DrawingBoard.h"
#include "geometry/GeometrySetup.h"
#include "geometry/MotifGenerator.h"
#include "geometry/SmartGrid.h"
#include "geometry/BrokenGlass.h"

#include "session/ControlRegistry.h"
#include "session/Session.h"

namespace tg::geometry {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

// clang-format off
const ControlSpec kGeometryControls[] = {
    // Pattern panel, "  Deform control ": the six geometry sliders. Code 0 shows only P1.
    {"DeformBox",    K::GroupBox,  "PatPanel1", 0, 0, 1, 0, "  Deform control "},
    {"TrackBarP1",   K::TrackBar,  "DeformBox", -50, 100, 1, 0, ""},
    {"TrackBarP2",   K::TrackBar,  "DeformBox", 0, 100, 1, 0, "", true, false},
    {"TrackBarP3",   K::TrackBar,  "DeformBox", 0, 100, 1, 0, "", true, false},
    {"TrackBarP4",   K::TrackBar,  "DeformBox", 0, 100, 1, 0, "", true, false},
    {"TrackBarP5",   K::TrackBar,  "DeformBox", 0, 100, 1, 0, "", true, false},
    {"TrackBarP6",   K::TrackBar,  "DeformBox", 0, 100, 1, 0, "", true, false},
    {"LabelP1",      K::Label,     "DeformBox", 0, 0, 1, 0, "Deformation"},
    {"LabelP2",      K::Label,     "DeformBox", 0, 0, 1, 0, "", true, false},
    {"LabelP3",      K::Label,     "DeformBox", 0, 0, 1, 0, "", true, false},
    {"LabelP4",      K::Label,     "DeformBox", 0, 0, 1, 0, "", true, false},
    {"LabelP5",      K::Label,     "DeformBox", 0, 0, 1, 0, "", true, false},
    {"LabelP6",      K::Label,     "DeformBox", 0, 0, 1, 0, "", true, false},
    {"ValueP1",      K::Label,     "DeformBox", 0, 0, 1, 0, "0"},
    {"ValueP2",      K::Label,     "DeformBox", 0, 0, 1, 0, "0", true, false},
    {"ValueP3",      K::Label,     "DeformBox", 0, 0, 1, 0, "0", true, false},
    {"ValueP4",      K::Label,     "DeformBox", 0, 0, 1, 0, "0", true, false},
    {"ValueP5",      K::Label,     "DeformBox", 0, 0, 1, 0, "0", true, false},
    {"ValueP6",      K::Label,     "DeformBox", 0, 0, 1, 0, "0", true, false},
};
// clang-format on

// What each slider does and its range change with the geometry; the caption beside it names the role.
constexpr const char *kSliderHint =
    "Shapes the pattern; its meaning and range depend on the geometry, its caption says which.";

// Only the sliders get hints; the caption and value labels have none.
const session::ControlHint kGeometryHints[] = {
    {"TrackBarP1", kSliderHint}, {"TrackBarP2", kSliderHint}, {"TrackBarP3", kSliderHint},
    {"TrackBarP4", kSliderHint}, {"TrackBarP5", kSliderHint}, {"TrackBarP6", kSliderHint},
};

// Pairs a value label with the control whose integer value it displays.
struct ValueLabel
{
    const char *label;
    const char *control;
};

// The last four pairs show the smart grid sliders' values, and the refresher treats them like the
// Deform sliders.
const ValueLabel kValueLabels[] = {
    {"ValueP1", "TrackBarP1"},    {"ValueP2", "TrackBarP2"}, {"ValueP3", "TrackBarP3"},
    {"ValueP4", "TrackBarP4"},    {"ValueP5", "TrackBarP5"}, {"ValueP6", "TrackBarP6"},
    {"SmartLbl5", "CellSizeBar"}, {"SmartLbl6", "NestBar"},  {"SmartLbl7", "AmountBar"},
    {"SmartLbl8", "AccuBar"},
};

// Goes through every pair and copies the control's integer value into the label's caption as a
// decimal number.
void refreshGeometryLabels(session::Session &session)
{
    session::ControlModel &ui = session.controls;
    for (const ValueLabel &v : kValueLabels) {
        const session::Control *control = ui.find(QString::fromLatin1(v.control));
        session::Control *label = ui.find(QString::fromLatin1(v.label));
        // A pair whose control or label is not in the model is skipped, and the remaining pairs
        // are still refreshed.
        if (!control || !label)
            continue;
        int value = control->intValue();
        // The tubes' compression runs 100..200 and reads 0..100.
        if (control->name == QLatin1String("TrackBarP2") && control->maximum == 200)
            value -= 100;
        label->caption = QString::number(value);
    }
}

} // namespace

// The refreshers added here cover the whole control model and reach the smart grid labels too, not
// only this table's rows.
void registerControls(session::ControlRegistry &registry)
{
    registry.addTable(kGeometryControls);
    registry.addHints(kGeometryHints);
    registry.addLabelRefresher(refreshGeometryLabels);
    registry.addTextRefresher(refreshGeometryTexts);
    registerBoardControls(registry);
    registerGeneratorControls(registry);
    registerSmartGridControls(registry);
    registerBrokenGlassControls(registry);
}

} // namespace tg::geometry
