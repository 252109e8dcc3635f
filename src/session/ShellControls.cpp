/*
 * Declares the controls of the main window around the mosaic viewer and hands them to a control
 * registry. These are the mode box, the update button, the status bar with its gauge, the buttons
 * that pick a panel of the control window, and the pages and panels with their sub-panels. Each
 * entry names a control, its kind, the control or form it sits in, and a starting caption or item
 * list. Hints for the buttons and the mode box go in alongside. One string of mode names feeds
 * both the mode box and builtInGeometryNames.
 */
#include "session/ControlRegistry.h"

namespace tg::session {

namespace {

using K = ControlKind;

// The mode box's items as one string, made from adjacent literals that join into a single
// '|'-separated list. PatternBox and builtInGeometryNames both take it, so the box's order and the
// name list cannot drift apart: "Pinch and blow" is item 0 and "Ministeck" item 18 of 19. Each
// line but the last must end in '|', or two names fuse into one.
#define GEOMETRY_ITEMS                                                                                       \
    "Pinch and blow|Circular|Twirling spiral|Hexagons|Tube (horizontal)|Tube (vertical)|Spheres|"            \
    "Simple spheres|Spirograph|Kaleidoscope|Free drawing|Manual pattern draw|Smart grid|Broken glass|"       \
    "Geometry generator|Harmonograph|Pantograph|LEGO bricks|Ministeck"

// clang-format off
const ControlSpec kShellControls[] = {
    // Main window: mode, update button, status bar, output size.
    {"PatternBox",   K::ComboBox,    "MainWindow", 0, 0, 1, 0, "", true, true, GEOMETRY_ITEMS},
    {"UpdateBtn",    K::Button,      "MainWindow", 0, 0, 1, 0, "Update mosaic"},
    {"StatusPanel",  K::StatusPanel, "StatusBar",  0, 0, 1, 0, " Ready"},
    {"RAMPanel",     K::StatusPanel, "StatusBar",  0, 0, 1, 0, ""},
    {"GaugeBar",     K::Gauge,       "StatusBar",  0, 100, 1, 0, ""},
    {"ProjectPanel", K::StatusPanel, "StatusBar",  0, 0, 1, 0, " Default settings"},
    {"SizePanel",    K::Label,       "MainWindow", 0, 0, 1, 0, ""},
    {"Label13",      K::Label,       "MainWindow", 0, 0, 1, 0, "Size: 0 x 0 pixels"},

    // The row of buttons that show a panel in the floating control window.
    {"PatternsBtn",  K::Button,      "MainWindow", 0, 0, 1, 0, "Controls"},
    {"SettingsBtn",  K::Button,      "MainWindow", 0, 0, 1, 0, "Settings"},
    {"VideoBtn",     K::Button,      "MainWindow", 0, 0, 1, 0, "Video"},
    {"SourceBtn",    K::Button,      "MainWindow", 0, 0, 1, 0, "Text source"},
    {"HarmBtn",      K::Button,      "MainWindow", 0, 0, 1, 0, "Harmonograph"},
    {"PantoBtn",     K::Button,      "MainWindow", 0, 0, 1, 0, "Pantograph"},

    // The pages beside the viewer; the value of PageControl0 is the active page (0 the result).
    {"PageControl0", K::Panel,       "MainWindow",   0, 1, 1, 0, ""},
    {"TabViewer",    K::Panel,       "PageControl0", 0, 0, 1, 0, "  Rendered result  "},
    {"TabDraw",      K::Panel,       "PageControl0", 0, 0, 1, 0, "  Drawboard  ", true, false},

    // The panels the control window shows one at a time; their captions title the window.
    {"PatternPanel", K::Panel,       "PageControl1", 0, 0, 1, 0, ""},
    {"SettingsPanel", K::Panel,      "PageControl1", 0, 0, 1, 0, "Settings"},
    {"VideoPanel",   K::Panel,       "PageControl1", 0, 0, 1, 0, "Video"},
    {"SourcePanel",  K::Panel,       "PageControl1", 0, 0, 1, 0, "Text source"},
    {"HarmPanel",    K::Panel,       "PageControl1", 0, 0, 1, 0, "Harmonograph"},

    // The pattern panel's sub-panels, one per family of modes: geometries and drawing boards,
    // broken glass, smart grid, geometry generator, bricks.
    {"PatPanel1",    K::Panel,       "PatternPanel", 0, 0, 1, 0, ""},
    {"PatPanel2",    K::Panel,       "PatternPanel", 0, 0, 1, 0, "", true, false},
    {"PatPanel3",    K::Panel,       "PatternPanel", 0, 0, 1, 0, "", true, false},
    {"PatPanel4",    K::Panel,       "PatternPanel", 0, 0, 1, 0, "", true, false},
    {"PatPanel5",    K::Panel,       "PatternPanel", 0, 0, 1, 0, "LEGO & Ministeck", true, false},
    {"KaleidoBox",   K::GroupBox,    "PatPanel1",    0, 0, 1, 0, "Kaleidoscope", true, false},
    {"ManualBox",    K::GroupBox,    "PatPanel1",    0, 0, 1, 0, " Manual pattern drawing", true, false},
    {"FreeScroll",   K::Panel,       "KaleidoBox",   0, 0, 1, 0, "", true, false},
};
// clang-format on

const ControlHint kShellHints[] = {
    {"PatternBox", "Chooses what to make: a geometry, a drawing board, a smart grid, broken glass, a "
                   "pendulum drawing or a brick mosaic."},
    {"UpdateBtn", "Makes the mosaic again with the current settings; during a run it stops the run."},
    {"PatternsBtn", "Shows the pattern controls of the chosen mode in the control window."},
    {"SettingsBtn", "Shows the settings: mask and glass files, wire frame, output size and other options."},
    {"VideoBtn", "Shows the video controls in the control window."},
    {"SourceBtn", "Shows the text source, which turns a typed text into the source picture."},
    {"HarmBtn", "Shows the harmonograph controls and switches to the harmonograph drawing."},
    {"PantoBtn", "Shows the pantograph controls and switches to the pantograph drawing."},
};

} // namespace

void registerShellControls(ControlRegistry &registry)
{
    registry.addTable(kShellControls);
    // Each hint is matched by a control name from kShellControls, such as "UpdateBtn". The status
    // panels, gauge, pages and panels get none.
    registry.addHints(kShellHints);
}

QStringList builtInGeometryNames()
{
    // Splitting at '|' yields the 19 names in mode box order, so a name's index is its item's
    // position in the box. No entry comes out empty, since the string neither starts nor ends with
    // '|' and never has two in a row.
    return QString::fromUtf8(GEOMETRY_ITEMS).split(QLatin1Char('|'));
}

} // namespace tg::session
