/*
 * Declares the brick panel (PatPanel5) as data: a table of controls with their parents, numbers
 * and captions, a hint text per control name, and a function that rewrites the Amount label.
 * registerControls hands all three to the registry, which builds and later refreshes the panel
 * from them. The HorSize, BrickSize and ShadeEdit numbers match the ranges their hints state (24
 * to 200, 12 to 96, 1 to 20). Group boxes and labels carry zeros for the numeric columns.
 */
#include "bricks/Bricks.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"

#include <QLocale>
#include <limits>

namespace tg::bricks {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

// The int32 limits are held as doubles, which store them exactly. DepthSpin's row uses them, so
// the spin edit puts no bound of its own on the shade depth beyond what an int holds.
constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();

// clang-format off
const ControlSpec kBrickControls[] = {
    {"CommonBox",     K::GroupBox,  "PatPanel5",   0, 0, 1, 0, " Common"},
    {"Label68",       K::Label,     "CommonBox",   0, 0, 1, 0, "Amount"},
    {"HorSize",       K::TrackBar,  "CommonBox",   24, 200, 1, 60, ""},
    {"Label66",       K::Label,     "CommonBox",   0, 0, 1, 0, "Brick size"},
    {"BrickSize",     K::SpinEdit,  "CommonBox",   12, 96, 1, 24, ""},
    {"Label64",       K::Label,     "CommonBox",   0, 0, 1, 0, "Shade depth"},
    {"DepthSpin",     K::SpinEdit,  "CommonBox",   kIntMin, kIntMax, 1, 5, ""},
    {"Label65",       K::Label,     "CommonBox",   0, 0, 1, 0, "Shade colour depth"},
    {"ShadeEdit",     K::SpinEdit,  "CommonBox",   1, 20, 1, 5, ""},
    {"RBColorDither", K::CheckBox,  "CommonBox",   0, 1, 1, 0, " Apply dithering"},
    {"CBPerceptual",  K::CheckBox,  "CommonBox",   0, 1, 1, 0, " Perceptual colour match"},
    {"SpecificBox",   K::GroupBox,  "PatPanel5",   0, 0, 1, 0, "  Specific"},
    {"CB3D",          K::CheckBox,  "SpecificBox", 0, 1, 1, 1, " Draw 3D studs (LEGO)"},
    {"CBMIni1x1",     K::CheckBox,  "SpecificBox", 0, 1, 1, 1, " Minimize 1x1 bricks (Ministeck)"},
    {"CBMiniLshap",   K::CheckBox,  "SpecificBox", 0, 1, 1, 1, "Use L-shapes (Ministeck)"},
    {"ColoursBox",    K::GroupBox,  "PatPanel5",   0, 0, 1, 0, " Colours"},
    {"RecipeBox",     K::ComboBox,  "ColoursBox",  0, 17, 1, 0, "", true, true, "All colors"},
    {"ColorsList",    K::CheckList, "ColoursBox",  0, 0, 1, 0, ""},
};
// clang-format on

const session::ControlHint kBrickHints[] = {
    {"HorSize", "Number of bricks across the mosaic, 24 to 200; the rows follow the picture's shape."},
    {"BrickSize", "Size of one brick cell in the picture, 12 to 96 pixels."},
    {"DepthSpin", "Strength of the light and dark edges of each brick; 0 draws flat bricks."},
    {"ShadeEdit", "Multiplies the shade depth: how much lighter and darker the edges are, 1 to 20."},
    {"RBColorDither", "Spreads the difference to the nearest brick colour over the neighbouring cells."},
    {"CBPerceptual",
     "Chooses the brick colour that looks closest (CIEDE2000) instead of the classic channel distance."},
    {"CB3D", "LEGO: draws a stud on every cell."},
    {"CBMIni1x1", "Ministeck: lays the stones twice and joins single cells, for fewer 1x1 pieces."},
    {"CBMiniLshap", "Ministeck: joins three single cells of one colour into an L-shaped piece."},
    {"RecipeBox", "Applies a colour recipe: a named choice of the dataset's colours."},
    {"ColorsList", "The colours of the dataset; only ticked colours are used."},
};

// Rebuilds the Amount caption from the session's caption text 134 and the current HorSize value.
// With HorSize at 60 it reads "<caption 134>: 60".
void refreshBrickLabels(session::Session &session)
{
    session::ControlModel &ui = session.controls;
    // Without this guard, setCaption would be reached in a model that has no Label68, for example
    // before the brick table is in it; here the call simply does nothing.
    if (!ui.find(QStringLiteral("Label68")))
        return;
    ui.setCaption(QStringLiteral("Label68"),
                  QStringLiteral("%1: %2").arg(session.texts.caption(134)).arg(ui.intValue(QStringLiteral("HorSize"))));
}

} // namespace

void registerControls(session::ControlRegistry &registry)
{
    // The table and the hints are fixed arrays with static lifetime. The refresher is a plain
    // function pointer, so the registry can call it later for whatever session it is building.
    registry.addTable(kBrickControls);
    registry.addHints(kBrickHints);
    registry.addLabelRefresher(&refreshBrickLabels);
}

} // namespace tg::bricks
