/*
 * Describes the geometry generator's box for the control registry as two tables: control rows and
 * hover hints, both handed over by registerGeneratorControls. The box holds six identical slots,
 * followed by the repeat shape list, the density slider and three buttons. Each slot is a row of a
 * switch, a shape list and two sliders, and their names end in the slot number. The geometry file
 * reads and writes these controls by those numbered names. It stores each slot's shape index,
 * length and intensity as two-digit decimal fields, so those values must stay within 0..99.
 */
#include "geometry/MotifGenerator.h"
#include "session/ControlRegistry.h"

namespace tg::geometry {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

// Item 0 draws nothing; the others are the turtle's four shapes in type order.
constexpr const char *kShapes = "Nothing|Turn and line|Arc|Wave|Zigzag";

// clang-format off
const ControlSpec kGeneratorControls[] = {
    {"MathBox",    K::GroupBox, "PatPanel4", 0, 0, 1, 0, "Geometry generator controls"},
    // The headings of the slots' columns: shape, and the shape's two measures. Each slot is a row of
    // its switch, its shape and the two sliders.
    {"Label24",    K::Label,    "MathBox", 0, 0,  1, 0,  "Type"},
    {"Label25",    K::Label,    "MathBox", 0, 0,  1, 0,  "Length"},
    {"Label26",    K::Label,    "MathBox", 0, 0,  1, 0,  "Intensity"},
    {"CBPat1",     K::CheckBox, "MathBox", 0, 1,  1, 0,  " Slot 1"},
    {"PatBox1",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true, kShapes},
    {"LenBar1",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"IntBar1",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"CBPat2",     K::CheckBox, "MathBox", 0, 1,  1, 0,  " Slot 2"},
    {"PatBox2",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true, kShapes},
    {"LenBar2",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"IntBar2",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"CBPat3",     K::CheckBox, "MathBox", 0, 1,  1, 0,  " Slot 3"},
    {"PatBox3",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true, kShapes},
    {"LenBar3",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"IntBar3",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"CBPat4",     K::CheckBox, "MathBox", 0, 1,  1, 0,  " Slot 4"},
    {"PatBox4",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true, kShapes},
    {"LenBar4",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"IntBar4",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"CBPat5",     K::CheckBox, "MathBox", 0, 1,  1, 0,  " Slot 5"},
    {"PatBox5",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true, kShapes},
    {"LenBar5",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"IntBar5",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"CBPat6",     K::CheckBox, "MathBox", 0, 1,  1, 0,  " Slot 6"},
    {"PatBox6",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true, kShapes},
    {"LenBar6",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"IntBar6",    K::TrackBar, "MathBox", 0, 25, 1, 10, ""},
    {"Label28",    K::Label,    "MathBox", 0, 0,  1, 0,  "Repeat shape"},
    {"GeomBox",    K::ComboBox, "MathBox", 0, 0,  1, 0,  "", true, true,
     "Square|Brick|Random square|Random brick"},
    {"Label29",    K::Label,    "MathBox", 0, 0,  1, 0,  "Density"},
    {"DensBar",    K::TrackBar, "MathBox", 4, 30, 1, 8,  ""},
    {"LuckyBtn",   K::Button,   "MathBox", 0, 0,  1, 0,  "I feel lucky"},
    {"SubmitBtn3", K::Button,   "MathBox", 0, 0,  1, 0,  "Submit"},
    {"ResetBtn3",  K::Button,   "MathBox", 0, 0,  1, 0,  "Reset"},
};
// clang-format on

constexpr const char *kSlotHint =
    "Adds this slot's shape to the motif, after the shapes of the slots above it.";
// Shared by all six shape lists; the four shapes it names are items 1 to 4 of kShapes, item 0
// being Nothing.
constexpr const char *kShapeHint =
    "The shape this slot draws: a turn and a line, an arc, a wave or a zigzag.";
// Shared by the six length sliders; which measure a slider sets depends on the shape chosen in the
// same slot.
constexpr const char *kLengthHint =
    "First measure of the shape: the turn before a line, the size of an arc, the size of a wave or zigzag.";
// Shared by the six intensity sliders; like the length hint, the shape chosen in the slot decides
// what it measures.
constexpr const char *kIntensityHint =
    "Second measure of the shape: the length of a line, the bend of an arc, the count of waves or zigzags.";

// Pairs each control name with its hint text, and every name here is a row of kGeneratorControls.
// The four slot hints repeat once per slot, so the slots read alike. The DensBar hint gives 4 to
// 30, the same pair of numbers its table row carries.
const session::ControlHint kGeneratorHints[] = {
    {"CBPat1", kSlotHint},
    {"PatBox1", kShapeHint},
    {"LenBar1", kLengthHint},
    {"IntBar1", kIntensityHint},
    {"CBPat2", kSlotHint},
    {"PatBox2", kShapeHint},
    {"LenBar2", kLengthHint},
    {"IntBar2", kIntensityHint},
    {"CBPat3", kSlotHint},
    {"PatBox3", kShapeHint},
    {"LenBar3", kLengthHint},
    {"IntBar3", kIntensityHint},
    {"CBPat4", kSlotHint},
    {"PatBox4", kShapeHint},
    {"LenBar4", kLengthHint},
    {"IntBar4", kIntensityHint},
    {"CBPat5", kSlotHint},
    {"PatBox5", kShapeHint},
    {"LenBar5", kLengthHint},
    {"IntBar5", kIntensityHint},
    {"CBPat6", kSlotHint},
    {"PatBox6", kShapeHint},
    {"LenBar6", kLengthHint},
    {"IntBar6", kIntensityHint},
    {"GeomBox",
     "How the motif repeats: in a square grid or in brick rows, either of them with random shifts."},
    {"DensBar", "Number of motif tiles along each side of the picture, 4 to 30."},
    {"LuckyBtn",
     "Gives every slot a random shape, length and intensity; the slots' switches stay as they are."},
    {"SubmitBtn3", "Draws the motif again, repeats it over the picture and makes the mosaic from it."},
    {"ResetBtn3", "Erases the drawing board."},
};

} // namespace

// Called from registerControls in GeometryControls.cpp, after the geometry sliders and the drawing
// board controls.
void registerGeneratorControls(session::ControlRegistry &registry)
{
    // Adds the rows in table order: the box, the column headings, the six slots, then the shared
    // controls. Every row after the box names MathBox as its parent.
    registry.addTable(kGeneratorControls);
    // Hints come after the table, so each name they refer to already has its row.
    registry.addHints(kGeneratorHints);
}

} // namespace tg::geometry
