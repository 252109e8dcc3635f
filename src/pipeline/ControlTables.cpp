/*
 * Holds the fixed description of every control the interface builds: one table entry per widget,
 * giving its name, its kind, the name of the widget it sits in, four numbers, a caption and, for
 * some, two flags and a '|'-separated list of items. Entries name their parent only by its name
 * string, so a parent such as PatternPanel or DeformBox has to keep exactly the name its children
 * use. allControlSpecs hands out the whole table. builtInGeometryNames splits the same mode list
 * that fills PatternBox, so the two always agree on the names and their order.
 */
#include "pipeline/ControlTables.h"

namespace tg::pipeline {

namespace {

using K = ControlKind;

// The built-in modes, in the order PatternBox lists them, 19 in all. The adjacent string literals
// are joined into one string, so every line but the last must end in '|'. If the '|' after
// "Spheres" went missing, "Spheres" and "Simple spheres" would merge into one name and the list
// would drop to 18. The macro is expanded both in the PatternBox entry and in
// builtInGeometryNames, so an edit here changes both together.
#define GEOMETRY_ITEMS                                                                                       \
    "Pinch and blow|Circular|Twirling spiral|Hexagons|Tube (horizontal)|Tube (vertical)|Spheres|"            \
    "Simple spheres|Spirograph|Kaleidoscope|Free drawing|Manual pattern draw|Smart grid|Broken glass|"       \
    "Geometry generator|Harmonograph|Pantograph|LEGO bricks|Ministeck"

// The output sizes VideoSizeBox offers: "Original size" first, then ten 4:3 sizes, then ten 16:9
// sizes, 21 items in all. Each 4:3 height is three quarters of its width, so 640 would give 480.
// Each 16:9 height is the width times 9/16, rounded to the nearest pixel: 600 gives 337.5, listed
// as 338, and 1920 gives 1080. Only the item order is fixed here; reordering them moves every
// entry after the change to a new index.
#define VIDEO_SIZE_ITEMS                                                                                     \
    "Original size|240 x 180 (4:3)|320 x 240 (4:3)|400 x 300 (4:3)|480 x 360 (4:3)|600 x 450 (4:3)|"         \
    "768 x 576 (4:3)|1024 x 768 (4:3)|1280 x 960 (4:3)|1440 x 1080 (4:3)|1920 x 1440 (4:3)|"                 \
    "240 x 135 (16:9)|320 x 180 (16:9)|400 x 225 (16:9)|480 x 270 (16:9)|600 x 338 (16:9)|"                  \
    "768 x 432 (16:9)|1024 x 576 (16:9)|1280 x 720 (16:9)|1440 x 810 (16:9)|1920 x 1080 (16:9)"

// clang-format off
const ControlSpec kControls[] = {
    // Main window: mode, update button, status bar, output size.
    {"PatternBox",   K::ComboBox,    "MainWindow", 0, 0, 1, 0, "", true, true, GEOMETRY_ITEMS},
    {"UpdateBtn",    K::Button,      "MainWindow", 0, 0, 1, 0, "Update mosaic"},
    {"StatusPanel",  K::StatusPanel, "StatusBar",  0, 0, 1, 0, " Ready"},
    {"RAMPanel",     K::StatusPanel, "StatusBar",  0, 0, 1, 0, ""},
    {"GaugeBar",     K::Gauge,       "StatusBar",  0, 100, 1, 0, ""},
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
    {"PatPanel5",    K::Panel,       "PatternPanel", 0, 0, 1, 0, "", true, false},
    {"KaleidoBox",   K::GroupBox,    "PatPanel1",    0, 0, 1, 0, "Kaleidoscope", true, false},
    {"ManualBox",    K::GroupBox,    "PatPanel1",    0, 0, 1, 0, " Manual pattern drawing", true, false},
    {"FreeScroll",   K::Panel,       "KaleidoBox",   0, 0, 1, 0, "", true, false},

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

    // Pattern panel, "  Pattern options ".
    {"PatBox",       K::GroupBox,  "PatPanel1", 0, 0, 1, 0, "  Pattern options "},
    {"PatternColors", K::CheckBox, "PatBox", 0, 1, 1, 0, " Use pattern colors"},
    {"KeepShape",    K::CheckBox,  "PatBox", 0, 1, 1, 0, " Keep shape", false},
    {"GlassFX",      K::CheckBox,  "PatBox", 0, 1, 1, 0, " Glass FX", false},
    {"GlassBar",     K::TrackBar,  "PatBox", 0, 100, 1, 50, "", false},
    {"GlassLbl",     K::Label,     "PatBox", 0, 0, 1, 0, "50", false},
    {"Blending",     K::CheckBox,  "PatBox", 0, 1, 1, 0, " Blending", false},
    {"BlendBar",     K::TrackBar,  "PatBox", 0, 100, 1, 50, "", false},
    {"BlendLbl",     K::Label,     "PatBox", 0, 0, 1, 0, "50", false},
    {"Edges",        K::CheckBox,  "PatBox", 0, 1, 1, 1, " Clip blend edges", false},
    {"ClipBar",      K::TrackBar,  "PatBox", 0, 100, 1, 25, "", false},
    {"ClipLbl",      K::Label,     "PatBox", 0, 0, 1, 0, "25", false},
    {"ApplyShade",   K::CheckBox,  "PatBox", 0, 1, 1, 0, " Tube shade", false},
    {"CBSkipCenter", K::CheckBox,  "PatBox", 0, 1, 1, 0, " Skip centre area", false},

    // Settings panel, " Load FX files ".
    {"GroupBox7",    K::GroupBox,  "SettingsPanel", 0, 0, 1, 0, " Load FX files "},
    {"LoadMaskBtn",  K::Button,    "GroupBox7", 0, 0, 1, 0, "Load mask"},
    {"LoadFXBtn",    K::Button,    "GroupBox7", 0, 0, 1, 0, "Load glass FX"},
    {"ApplyMask",    K::CheckBox,  "GroupBox7", 0, 1, 1, 0, " Apply mask", false},

    // Settings panel, " Wire frame settings ".
    {"GroupBox2",    K::GroupBox,  "SettingsPanel", 0, 0, 1, 0, " Wire frame settings "},
    {"Label8",       K::Label,     "GroupBox2", 0, 0, 1, 0, "Line"},
    {"LineSpin",     K::SpinEdit,  "GroupBox2", 1, 9, 1, 1, ""},
    {"Label9",       K::Label,     "GroupBox2", 0, 0, 1, 0, "Color"},
    {"Colorspin",    K::SpinEdit,  "GroupBox2", 1, 4, 1, 2, ""},
    {"Label1",       K::Label,     "GroupBox2", 0, 0, 1, 0, "Grid size"},
    {"SpinEdit5",    K::SpinEdit,  "GroupBox2", 5, 100, 2, 20, ""},
    {"PaperBox",     K::ComboBox,  "GroupBox2", 0, 0, 1, 0, "", true, true, "A5|A4|A3|A2|A1|A0"},
    {"WhiteGrid",    K::CheckBox,  "GroupBox2", 0, 1, 1, 0, " White grid"},
    {"GridShow",     K::CheckBox,  "GroupBox2", 0, 1, 1, 0, " Show grid"},
    {"FrameOnly",    K::CheckBox,  "GroupBox2", 0, 1, 1, 0, " Wire frame only"},

    // Settings panel, " Other settings ".
    {"GroupBox12",   K::GroupBox,  "SettingsPanel", 0, 0, 1, 0, " Other settings "},
    {"AutoAlias",    K::CheckBox,  "GroupBox12", 0, 1, 1, 0, " Auto anti-alias", false},
    {"Automatic",    K::CheckBox,  "GroupBox12", 0, 1, 1, 1, " Auto-update pattern"},
    {"AutoSave",     K::CheckBox,  "GroupBox12", 0, 1, 1, 0, " Automatic save"},
    {"CBFolder",     K::CheckBox,  "GroupBox12", 0, 1, 1, 1, " Open folder after save"},
    {"CBAutoLoad",   K::CheckBox,  "GroupBox12", 0, 1, 1, 1, " Load picture at start"},
    {"NoRim",        K::CheckBox,  "GroupBox12", 0, 1, 1, 1, " White rim: 25"},
    {"RimBar",       K::TrackBar,  "GroupBox12", 1, 25, 1, 4, ""},
    {"Label23",      K::Label,     "GroupBox12", 0, 0, 1, 0, "Multiplier"},
    {"MultSpin",     K::SpinEdit,  "GroupBox12", 1, 20, 1, 1, ""},

    // Video panel: what the mosaic run reads of it.
    {"ShowPreview",  K::CheckBox,  "VideoPanel", 0, 1, 1, 1, " Show preview"},
    {"VideoSizeBox", K::ComboBox,  "VideoPanel", 0, 0, 1, 2, "", true, true, VIDEO_SIZE_ITEMS},

    // Text source panel.
    {"Edit1",        K::Edit,      "SourcePanel", 0, 0, 1, 0, ""},
    {"FontBtn",      K::Button,    "SourcePanel", 0, 0, 1, 0, "Font"},
    {"UseText",      K::CheckBox,  "SourcePanel", 0, 1, 1, 0, " Use text pattern"},
};
// clang-format on

} // namespace

// Returns the whole control table as a read-only span. The array has static storage, so the span
// stays valid for the whole run. Callers see every entry in table order, the same order in which
// they are written below.
std::span<const ControlSpec> allControlSpecs()
{
    // The array converts to a span whose length is taken from the array's own extent. Adding or
    // removing entries in the table therefore needs no count to be kept in step here.
    return kControls;
}

// Gives the names of the built-in modes, one per PatternBox item and in the same order. A name's
// position in this list is therefore the same as its item index in the combo box.
QStringList builtInGeometryNames()
{
    // QString::split keeps empty parts by default. A trailing '|' on the last line of
    // GEOMETRY_ITEMS would therefore add an empty 20th name. Because the list has no leading,
    // trailing or doubled separator, the split gives exactly the 19 names.
    return QString::fromUtf8(GEOMETRY_ITEMS).split(QLatin1Char('|'));
}

} // namespace tg::pipeline
