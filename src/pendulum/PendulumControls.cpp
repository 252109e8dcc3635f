/*
 * Describes the whole pendulum panel as static data and hands it to the session's control
 * registry. Each row of kPendulumControls gives a control's name, kind and parent, then two
 * bounds, a step, an initial value and a caption. The bounds match the ranges the hints quote,
 * such as 0 to 250 for Ampl1, and a step of 5 makes HarmRotBar coarser. Parents appear before
 * their children, so the rows form a tree of tab pages and group boxes. The control names are also
 * the keys the pendulum settings block saves and loads, so renaming a row means renaming its
 * settings entry too.
 */
#include "pendulum/PendulumControls.h"

#include "pendulum/Pendulum.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <limits>

namespace tg::pendulum {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

// Lowest int32 value, held as a double. Every int32 converts to double exactly, so this is
// -2147483648 with no rounding. Together with kIntMax it gives Angl1, Angl2, Angl5 and Offset
// bounds that no ordinary entry reaches, while every other numeric control in the table has a
// tight range. In the settings block Offset is saved and read as a float, while the three angles
// are written as floating-point text and read back with readInt.
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
// Highest int32 value, 2147483647, also exact as a double. Angl5's hint says the paper turns ten
// times its value in degrees over the whole drawing, so 36 already means a full turn. This upper
// bound therefore sets no practical limit on how many turns a user can ask for.
constexpr double kIntMax = std::numeric_limits<int32_t>::max();

// Eleven mode names in one '|'-separated literal, used as the item list of MultiColorBox, the only
// row that carries such a list. The settings block saves that box as an integer under the key
// MultiColor, so a settings file keeps the position of a name, not its text. Inserting or
// reordering names here changes which mode an existing file selects. Appending at the end leaves
// earlier indices as they were. Adjacent string literals in the macro join at compile time into a
// single string.
#define COLOUR_MODES                                                                                         \
    "Random colours|Colours from picture|Gray edges|Inverse gray edges|Sinus gray|Red yellowish|"            \
    "Blue purplish|Yellow limish|Colour picker RGB|Colour picker GRB|Colour picker BGR"

// clang-format off
const ControlSpec kPendulumControls[] = {
    // The harmonograph's pages: one tab per pendulum, then the interactions.
    {"PageControl2", K::Panel,        "HarmPanel",    0, 4, 1, 0, ""},
    {"TabHorB",      K::GroupBox,     "PageControl2", 0, 0, 1, 0, " Pendulum Hor "},
    {"Label15",      K::Label,        "TabHorB",      0, 0, 1, 0, "Amplitude"},
    {"Ampl1",        K::TrackBar,     "TabHorB",      0, 250, 1, 100, ""},
    {"HarmLbl1",     K::Label,        "TabHorB",      0, 0, 1, 0, "40"},
    {"Label38",      K::Label,        "TabHorB",      0, 0, 1, 0, "Frequency"},
    {"Freq1",        K::TrackBar,     "TabHorB",      -15, 15, 1, 4, ""},
    {"HarmLbl13",    K::Label,        "TabHorB",      0, 0, 1, 0, "4"},
    {"Label7",       K::Label,        "TabHorB",      0, 0, 1, 0, "Phase"},
    {"Phas1",        K::TrackBar,     "TabHorB",      -90, 90, 1, 0, ""},
    {"HarmLbl2",     K::Label,        "TabHorB",      0, 0, 1, 0, "0"},
    {"Label6",       K::Label,        "TabHorB",      0, 0, 1, 0, "Damping"},
    {"Damp1",        K::TrackBar,     "TabHorB",      -25, 50, 1, 0, ""},
    {"HarmLbl3",     K::Label,        "TabHorB",      0, 0, 1, 0, "0"},
    {"CB1",          K::CheckBox,     "TabHorB",      0, 1, 1, 1, " L"},

    {"TabVerA",      K::GroupBox,     "PageControl2", 0, 0, 1, 0, " Pendulum Ver "},
    {"Label36",      K::Label,        "TabVerA",      0, 0, 1, 0, "Amplitude"},
    {"Ampl2",        K::TrackBar,     "TabVerA",      0, 250, 1, 100, ""},
    {"HarmLbl4",     K::Label,        "TabVerA",      0, 0, 1, 0, "40"},
    {"Label3",       K::Label,        "TabVerA",      0, 0, 1, 0, "Frequency"},
    {"Freq2",        K::TrackBar,     "TabVerA",      -15, 15, 1, 4, ""},
    {"HarmLbl14",    K::Label,        "TabVerA",      0, 0, 1, 0, "4"},
    {"Label4",       K::Label,        "TabVerA",      0, 0, 1, 0, "Phase"},
    {"Phas2",        K::TrackBar,     "TabVerA",      -90, 90, 1, 0, ""},
    {"HarmLbl5",     K::Label,        "TabVerA",      0, 0, 1, 0, "0"},
    {"Label18",      K::Label,        "TabVerA",      0, 0, 1, 0, "Damping"},
    {"Damp2",        K::TrackBar,     "TabVerA",      -25, 50, 1, 0, ""},
    {"HarmLbl6",     K::Label,        "TabVerA",      0, 0, 1, 0, "0"},
    {"CB2",          K::CheckBox,     "TabVerA",      0, 1, 1, 1, " R"},

    {"TabHorP",      K::GroupBox,     "PageControl2", 0, 0, 1, 0, " Paper Hor "},
    {"Label39",      K::Label,        "TabHorP",      0, 0, 1, 0, "Amplitude"},
    {"Ampl3",        K::TrackBar,     "TabHorP",      0, 250, 1, 50, ""},
    {"HarmLbl7",     K::Label,        "TabHorP",      0, 0, 1, 0, "20"},
    {"Label16",      K::Label,        "TabHorP",      0, 0, 1, 0, "Frequency"},
    {"Freq3",        K::TrackBar,     "TabHorP",      -15, 15, 1, 2, ""},
    {"HarmLbl15",    K::Label,        "TabHorP",      0, 0, 1, 0, "2"},
    {"Label17",      K::Label,        "TabHorP",      0, 0, 1, 0, "Phase"},
    {"Phas3",        K::TrackBar,     "TabHorP",      -90, 90, 1, 0, ""},
    {"HarmLbl8",     K::Label,        "TabHorP",      0, 0, 1, 0, "0"},
    {"Label14",      K::Label,        "TabHorP",      0, 0, 1, 0, "Damping"},
    {"Damp3",        K::TrackBar,     "TabHorP",      -25, 50, 1, 3, ""},
    {"HarmLbl9",     K::Label,        "TabHorP",      0, 0, 1, 0, "3"},
    {"CB3",          K::CheckBox,     "TabHorP",      0, 1, 1, 1, " Hor"},

    {"TabVerP",      K::GroupBox,     "PageControl2", 0, 0, 1, 0, " Paper Ver "},
    {"Label40",      K::Label,        "TabVerP",      0, 0, 1, 0, "Amplitude"},
    {"Ampl4",        K::TrackBar,     "TabVerP",      0, 250, 1, 50, ""},
    {"HarmLbl10",    K::Label,        "TabVerP",      0, 0, 1, 0, "20"},
    {"Label11",      K::Label,        "TabVerP",      0, 0, 1, 0, "Frequency"},
    {"Freq4",        K::TrackBar,     "TabVerP",      -15, 15, 1, 2, ""},
    {"HarmLbl16",    K::Label,        "TabVerP",      0, 0, 1, 0, "2"},
    {"Label10",      K::Label,        "TabVerP",      0, 0, 1, 0, "Phase"},
    {"Phas4",        K::TrackBar,     "TabVerP",      -90, 90, 1, 0, ""},
    {"HarmLbl11",    K::Label,        "TabVerP",      0, 0, 1, 0, "0"},
    {"Label41",      K::Label,        "TabVerP",      0, 0, 1, 0, "Damping"},
    {"Damp4",        K::TrackBar,     "TabVerP",      -25, 50, 1, 3, ""},
    {"HarmLbl12",    K::Label,        "TabVerP",      0, 0, 1, 0, "3"},
    {"CB4",          K::CheckBox,     "TabVerP",      0, 1, 1, 1, " Ver"},

    {"TabInter",     K::GroupBox,     "PageControl2", 0, 0, 1, 0, "  Interactions  "},
    {"Label27",      K::Label,        "TabInter",     0, 0, 1, 0, "Angle"},
    {"Angl1",        K::SpinEdit,     "TabInter",     kIntMin, kIntMax, 1, 0, ""},
    {"Sync1",        K::CheckBox,     "TabInter",     0, 1, 1, 0, " Sync pendulums"},
    {"Label20",      K::Label,        "TabInter",     0, 0, 1, 0, "Angle"},
    {"Angl2",        K::SpinEdit,     "TabInter",     kIntMin, kIntMax, 1, 0, ""},
    {"Sync2",        K::CheckBox,     "TabInter",     0, 1, 1, 0, " Sync write disk"},
    {"Label19",      K::Label,        "TabInter",     0, 0, 1, 0, "Paper rotation "},
    {"Angl5",        K::SpinEdit,     "TabInter",     kIntMin, kIntMax, 1, 0, ""},

    // The pintograph's pages.
    {"PageControl3", K::Panel,        "HarmPanel",    0, 2, 1, 0, "", true, false},
    {"TabPintA",     K::GroupBox,     "PageControl3", 0, 0, 1, 0, " Panto Left "},
    {"Label42",      K::Label,        "TabPintA",     0, 0, 1, 0, "Left outer diameter"},
    {"Radius3",      K::TrackBar,     "TabPintA",     50, 250, 1, 50, ""},
    {"PanLbl1",      K::Label,        "TabPintA",     0, 0, 1, 0, "0"},
    {"CBInnerA",     K::CheckBox,     "TabPintA",     0, 1, 1, 1, " Inner diameter"},
    {"Radius1",      K::TrackBar,     "TabPintA",     20, 120, 1, 40, ""},
    {"PanLbl2",      K::Label,        "TabPintA",     0, 0, 1, 0, "20"},
    {"Label44",      K::Label,        "TabPintA",     0, 0, 1, 0, "Right outer diameter"},
    {"Radius4",      K::TrackBar,     "TabPintA",     50, 250, 1, 100, ""},
    {"PanLbl3",      K::Label,        "TabPintA",     0, 0, 1, 0, "25"},
    {"CBInnerB",     K::CheckBox,     "TabPintA",     0, 1, 1, 1, " Inner diameter"},
    {"Radius2",      K::TrackBar,     "TabPintA",     20, 120, 1, 40, ""},
    {"PanLbl4",      K::Label,        "TabPintA",     0, 0, 1, 0, "20"},

    {"TabPinto",     K::GroupBox,     "PageControl3", 0, 0, 1, 0, " Distances "},
    {"Label45",      K::Label,        "TabPinto",     0, 0, 1, 0, "Distance"},
    {"DiskDist",     K::TrackBar,     "TabPinto",     0, 100, 1, 50, ""},
    {"PanLbl5",      K::Label,        "TabPinto",     0, 0, 1, 0, "50"},
    {"Label46",      K::Label,        "TabPinto",     0, 0, 1, 0, "Rod length"},
    {"PentaLen",     K::TrackBar,     "TabPinto",     0, 300, 1, 150, ""},
    {"PanLbl6",      K::Label,        "TabPinto",     0, 0, 1, 0, "50"},

    {"TabPintRot",   K::GroupBox,     "PageControl3", 0, 0, 1, 0, " Rotations "},
    {"Label47",      K::Label,        "TabPintRot",   0, 0, 1, 0, "Disk"},
    {"Speed1",       K::TrackBar,     "TabPintRot",   1, 125, 1, 10, ""},
    {"PanLbl7",      K::Label,        "TabPintRot",   0, 0, 1, 0, "7"},
    {"Label48",      K::Label,        "TabPintRot",   0, 0, 1, 0, "Off-set"},
    {"OffBar",       K::TrackBar,     "TabPintRot",   0, 100, 1, 10, ""},
    {"PanLbl8",      K::Label,        "TabPintRot",   0, 0, 1, 0, "10"},
    {"Label49",      K::Label,        "TabPintRot",   0, 0, 1, 0, "Paper"},
    {"Speed3",       K::TrackBar,     "TabPintRot",   0, 180, 1, 0, ""},
    {"PanLbl9",      K::Label,        "TabPintRot",   0, 0, 1, 0, "0"},
    {"Label67",      K::Label,        "TabPintRot",   0, 0, 1, 0, "Preset"},
    {"PantPresetBox", K::SpinEdit,    "TabPintRot",   0, 0, 1, 0, ""},

    // Both figures: the figure's turn and stretch, the harmonograph's density.
    {"FillPanel",    K::GroupBox,     "HarmPanel",    0, 0, 1, 0, "", true, false},
    {"Label61",      K::Label,        "FillPanel",    0, 0, 1, 0, "Paper rotation"},
    {"HarmRotBar",   K::TrackBar,     "FillPanel",    -180, 180, 5, 0, ""},
    {"CBBound",      K::CheckBox,     "FillPanel",    0, 1, 1, 0, " Fill-out"},
    {"DensPanel",    K::GroupBox,     "HarmPanel",    0, 0, 1, 0, ""},
    {"Label60",      K::Label,        "DensPanel",    0, 0, 1, 0, "Density"},
    {"HarmDensBar",  K::TrackBar,     "DensPanel",    5, 25, 1, 20, ""},

    // The drawing: points, style, colours, output.
    {"TabOption",    K::GroupBox,     "HarmPanel",    0, 0, 1, 0, "  Options  "},
    {"Label12",      K::Label,        "TabOption",    0, 0, 1, 0, "Nr. of points"},
    {"Amount",       K::SpinEdit,     "TabOption",    496, 5000, 50, 1000, ""},
    {"Label30",      K::Label,        "TabOption",    0, 0, 1, 0, "Start offset"},
    {"Offset",       K::SpinEdit,     "TabOption",    kIntMin, kIntMax, 1, 0, ""},
    {"CBInterPol",   K::CheckBox,     "TabOption",    0, 1, 1, 0, " Do not interpolate points"},
    {"RB1",          K::RadioButton,  "TabOption",    0, 1, 1, 0, " Line"},
    {"RB2",          K::RadioButton,  "TabOption",    0, 1, 1, 1, " Bezier"},
    {"RB3",          K::RadioButton,  "TabOption",    0, 1, 1, 0, " Multi"},
    {"Label31",      K::Label,        "TabOption",    0, 0, 1, 0, "Pen thickness"},
    {"PenThick",     K::SpinEdit,     "TabOption",    1, 20, 1, 1, ""},
    {"Label62",      K::Label,        "TabOption",    0, 0, 1, 0, "Accuracy"},
    {"Enlargement",  K::SpinEdit,     "TabOption",    1, 10, 1, 6, ""},
    {"CBAlias",      K::CheckBox,     "TabOption",    0, 1, 1, 1, " Anti-alias output"},
    {"CBPrint",      K::CheckBox,     "TabOption",    0, 1, 1, 0, "Print settings on canvas"},
    {"CBKeep",       K::CheckBox,     "TabOption",    0, 1, 1, 0, "Autosave current settings"},
    {"AnimateBtn",   K::Button,       "TabOption",    0, 0, 1, 0, "Animate"},
    {"LuckyHarmBtn", K::Button,       "TabOption",    0, 0, 1, 0, "I feel lucky"},

    {"TabColor",     K::GroupBox,     "HarmPanel",    0, 0, 1, 0, "  Colours  "},
    {"Label21",      K::Label,        "TabColor",     0, 0, 1, 0, "Dual colour "},
    {"MultiColorBox", K::ComboBox,    "TabColor",     0, 0, 1, 0, "", true, true, COLOUR_MODES},
    {"PenColourLabel", K::Label,      "TabColor",     0, 0, 1, 0, "Line"},
    {"ColPen",       K::ColourShape,  "TabColor",     0, 0xFFFFFF, 1, 0x484848, ""},
    {"CanvasColourLabel", K::Label,   "TabColor",     0, 0, 1, 0, "Color"},
    {"ColCanv",      K::ColourShape,  "TabColor",     0, 0xFFFFFF, 1, 0xFFFFFF, ""},
    {"Label33",      K::Label,        "TabColor",     0, 0, 1, 0, "Start colour"},
    {"HSVBox1",      K::ColourPicker, "TabColor",     0, 0xFFFFFF, 1, 0x29CE3E, ""},
    {"Label35",      K::Label,        "TabColor",     0, 0, 1, 0, "End colour"},
    {"HSVBox2",      K::ColourPicker, "TabColor",     0, 0xFFFFFF, 1, 0x4629CE, ""},
    {"Label32",      K::Label,        "TabColor",     0, 0, 1, 0, "Colour pre-set"},
    {"PresetBox",    K::ComboBox,     "TabColor",     0, 0, 1, -1, ""},
    {"ProjectBtn",   K::Button,       "TabColor",     0, 0, 1, 0, "+"},
};
// clang-format on

const session::ControlHint kPendulumHints[] = {
    {"Ampl1", "How far the pen's first pendulum swings, 0 to 250 pixels (the label shows the percentage)."},
    {"Freq1", "How fast the pen's first pendulum swings, -15 to 15."},
    {"Phas1", "Where in its swing the pen's first pendulum starts, -90 to 90 tenths of a radian."},
    {"Damp1", "How quickly the pen's first pendulum comes to rest, -25 to 50; negative values let it grow."},
    {"CB1", "Lets the pen's first pendulum swing; unticked it stands still."},
    {"Ampl2", "How far the pen's second pendulum swings, 0 to 250 pixels (the label shows the percentage)."},
    {"Freq2", "How fast the pen's second pendulum swings, -15 to 15."},
    {"Phas2", "Where in its swing the pen's second pendulum starts, -90 to 90 tenths of a radian."},
    {"Damp2", "How quickly the pen's second pendulum comes to rest, -25 to 50; negative values let it grow."},
    {"CB2", "Lets the pen's second pendulum swing; unticked it stands still."},
    {"Ampl3", "How far the paper's first pendulum swings, 0 to 250 pixels (the label shows the percentage)."},
    {"Freq3", "How fast the paper's first pendulum swings, -15 to 15."},
    {"Phas3", "Where in its swing the paper's first pendulum starts, -90 to 90 tenths of a radian."},
    {"Damp3",
     "How quickly the paper's first pendulum comes to rest, -25 to 50; negative values let it grow."},
    {"CB3", "Lets the paper's first pendulum swing; unticked it stands still."},
    {"Ampl4",
     "How far the paper's second pendulum swings, 0 to 250 pixels (the label shows the percentage)."},
    {"Freq4", "How fast the paper's second pendulum swings, -15 to 15."},
    {"Phas4", "Where in its swing the paper's second pendulum starts, -90 to 90 tenths of a radian."},
    {"Damp4",
     "How quickly the paper's second pendulum comes to rest, -25 to 50; negative values let it grow."},
    {"CB4", "Lets the paper's second pendulum swing; unticked it stands still."},
    {"Angl1", "Angle in degrees at which the pen's two pendulums are mixed; 0 keeps them on x and y."},
    {"Sync1", "Makes the pen's second pendulum follow the first (its tab is hidden while ticked)."},
    {"Angl2", "Angle in degrees at which the paper's two pendulums are mixed; 0 keeps them on x and y."},
    {"Sync2", "Makes the paper's second pendulum follow the first (its tab is hidden while ticked)."},
    {"Angl5", "Turns the paper while the pen draws: ten times this many degrees over the whole drawing."},
    {"Radius3", "Outer radius of the left disk, 50 to 250 pixels."},
    {"CBInnerA", "Adds the inner radius to the left disk's crank and moves the pen further out."},
    {"Radius1", "Inner radius of the left disk, 20 to 120 pixels."},
    {"Radius4", "Outer radius of the right disk, 50 to 250 pixels."},
    {"CBInnerB", "Adds the inner radius to the right disk's crank and moves the pen further out."},
    {"Radius2", "Inner radius of the right disk, 20 to 120 pixels."},
    {"DiskDist", "Extra gap between the two disks, 0 to 100 pixels."},
    {"PentaLen", "Extra distance of the pen from the middle of the two crank pins, 0 to 300 pixels."},
    {"Speed1", "Turn of the left disk per point, 1 to 125 degrees."},
    {"OffBar", "Speed of the right disk relative to the left, in steps of 2 % (0 to 100)."},
    {"Speed3", "Turn of the paper over the whole drawing, in twentieths of a radian (0 to 180)."},
    {"PantPresetBox", "Applies a stored pantograph preset: disk speed, offset and paper turn."},
    {"HarmRotBar", "Turns the finished figure about the centre, -180 to 180 degrees."},
    {"CBBound", "Stretches the figure to fill the whole canvas."},
    {"HarmDensBar", "Density of the harmonograph: higher values draw the swings closer together (5 to 25)."},
    {"Amount", "Number of points of the drawing, 496 to 5000; the big graph draws more."},
    {"Offset", "Where along the swings the drawing starts."},
    {"CBInterPol", "The big graph keeps the preview's points instead of computing more between them."},
    {"RB1", "Draws the figure as straight lines from point to point."},
    {"RB2", "Draws the figure as smooth curves through the points."},
    {"RB3", "Draws the figure as a curve of many short steps, each in a colour of the colour mode."},
    {"PenThick", "Width of the pen, 1 to 20 pixels."},
    {"Enlargement", "How many times larger than the preview the big graph is drawn, 1 to 10."},
    {"CBAlias", "Draws the big graph larger and scales it down, for smooth lines."},
    {"CBPrint", "Writes the pendulum settings at the bottom of the big graph."},
    {"CBKeep", "Saves the pendulum settings after every drawing, so they come back at the next start."},
    {"AnimateBtn", "Draws the first swings of the figure slowly in the viewer."},
    {"LuckyHarmBtn", "Sets the controls of the figure to random values and draws it."},
    {"MultiColorBox",
     "Colour mode: how the Multi style colours its steps; \"Colours from picture\" blends the "
     "source picture into every style."},
    {"ColPen", "Colour of the pen; click to choose another."},
    {"ColCanv", "Colour of the paper; click to choose another."},
    {"HSVBox1", "First colour of the colour-picker modes; outside Multi it also becomes the pen colour."},
    {"HSVBox2", "Second colour of the colour-picker modes; outside Multi it also becomes the paper colour."},
    {"PresetBox", "Applies a stored pair of pen and paper colours."},
    {"ProjectBtn", "Stores the current pen and paper colours as a new colour preset."},
};

} // namespace

// Both arrays have static storage duration, being namespace-scope constants, so whatever the
// registry keeps of them stays valid for the whole program. Two rows are only starting points that
// LoadPendulumPresets completes. PresetBox starts with no items and initial value -1; the loader
// fills it from the presets file, with range -1 to -1 when no colour section exists. PantPresetBox
// starts with range 0 to 0, and the loader raises its maximum to the highest Preset_NN section
// found, which is 20 with the 21 default presets.
void registerControls(session::ControlRegistry &registry)
{
    // The panel ranges follow their tab counts. PageControl2 spans 0 to 4 for its five pages
    // (TabHorB, TabVerA, TabHorP, TabVerP, TabInter), and PageControl3 spans 0 to 2 for its three,
    // so adding a page means widening its parent's maximum. The initial values here differ in
    // places from the settings fallbacks. Freq1 starts at 4, but a loaded settings block that
    // lacks its key yields 2. Of the radio buttons only RB2 starts at 1, so Bezier is the starting
    // style, and the settings fallback for Bezier agrees.
    registry.addTable(kPendulumControls);
    // Every hint names a control defined in kPendulumControls; labels, panels and group boxes have
    // none. The ranges quoted in hint text are plain text and do not follow the table, so widening
    // a range such as Freq1's -15 to 15 means editing both rows. As a worked case, Ampl1 starts at
    // 100 of a 0 to 250 range, and its label HarmLbl1 starts as "40", the percentage 100 / 250 =
    // 40 % that the hint describes. Ampl3 and Ampl4 start at 50, shown as "20".
    registry.addHints(kPendulumHints);
    // refreshPendulumLabels is passed by address as a plain function pointer, so nothing from this
    // file's data travels with it. The label rows in the table only carry starting texts that
    // match the harmonograph's initial values: Freq1 at 4 shows "4" in HarmLbl13, and Damp3 at 3
    // shows "3" in HarmLbl9. The pintograph labels' starting texts, such as "0" in PanLbl1 beside
    // Radius3 at 50, do not follow that pattern.
    registry.addLabelRefresher(&refreshPendulumLabels);
}

} // namespace tg::pendulum
