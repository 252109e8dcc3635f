/*
 * Declares the pipeline's controls as data and gives them to the control registry. A spec table
 * places each control in its panel or group box, and a tooltip table is keyed by control name. A
 * refresher rewrites value labels from the current control values. registerControls passes all
 * three to the registry in one call. The refresher looks controls up by name through the session's
 * control model, so each name in kValueLabels, RimBar and NoRim must match a row of the spec
 * table.
 */
#include "pipeline/PipelineControls.h"

#include "session/ControlRegistry.h"
#include "session/Session.h"

namespace tg::pipeline {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

// clang-format off
const ControlSpec kPipelineControls[] = {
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


    // Text source panel. The label names the text field beside it (and lends it its hint).
    {"TextLbl",      K::Label,     "SourcePanel", 0, 0, 1, 0, "Text"},
    {"Edit1",        K::Edit,      "SourcePanel", 0, 0, 1, 0, ""},
    {"FontBtn",      K::Button,    "SourcePanel", 0, 0, 1, 0, "Font"},
    {"UseText",      K::CheckBox,  "SourcePanel", 0, 1, 1, 0, " Use text pattern"},
};
// clang-format on

// Tooltips, one plain sentence each; sliders and spin edits give their range and unit.
const session::ControlHint kPipelineHints[] = {
    // Pattern options.
    {"PatternColors",
     "Fills the cells with colours of the chosen colour scheme instead of leaving them white."},
    {"KeepShape", "Circular pattern: gives the rings enough segments that their cells stay close to square."},
    {"GlassFX", "Spheres: lays the glass texture over every sphere."},
    {"GlassBar", "How much of the flat sphere colour shows through the glass texture, 0 to 100 %."},
    {"Blending", "Fills the white parts of the mosaic with a faded, blurred copy of the source picture."},
    {"BlendBar", "Strength of the source picture in the blended background, 0 to 100 %."},
    {"Edges", "Keeps a white border round the picture free of the blended background."},
    {"ClipBar", "Width of the border kept free of blending, in tenths of a percent of the picture's shorter "
                "side (0 to 100)."},
    {"ApplyShade", "Tubes: shades the result so the tubes look round; the depth slider shows while ticked."},
    {"CBSkipCenter", "Spirograph: leaves the cell at the centre of the picture white."},

    // Load FX files.
    {"LoadMaskBtn",
     "Loads a picture as a mask: its black parts turn the mosaic white, its white parts keep it."},
    {"LoadFXBtn", "Loads the texture picture that the glass effect lays over the spheres."},
    {"ApplyMask", "Lays the loaded mask over the mosaic at every run."},

    // Wire frame settings.
    {"LineSpin", "Width of the lines of the pattern, 1 to 9 pixels."},
    {"Colorspin",
     "Colour scheme of the pattern colours: 1 random, 2 dark, 3 light, 4 a new colour per cell."},
    {"SpinEdit5", "Size of a cell, 5 to 100 pixels; smaller cells give a finer mosaic."},
    {"PaperBox", "Paper size of the result, A5 to A0 at 150 pixels per inch."},
    {"WhiteGrid", "Draws the lines between the cells white."},
    {"GridShow", "Keeps the black lines between the cells in the result."},
    {"FrameOnly", "Draws only the wire frame of the pattern, without the colours of the picture."},

    // Other settings.
    {"AutoAlias", "Smooths the result by averaging every pixel with its four neighbours."},
    {"Automatic", "Makes the mosaic again as soon as a slider is released or the mode changes; unticked, the "
                  "update button does it."},
    {"AutoSave", "Saves every result as Result.jpg in the pictures folder."},
    {"CBFolder", "Opens the folder of a saved picture after saving."},
    {"CBAutoLoad", "Loads the last picture and makes its mosaic when the program starts."},
    {"NoRim", "Frames the source picture with a white rim; the slider below sets its width."},
    {"RimBar", "Width of the white rim on each side, in 150ths of the picture's width (1 to 25)."},
    {"MultSpin", "Enlarges the broken glass and harmonograph pictures, 1 to 20 times."},

    // Text source.
    {"Edit1", "The text that becomes the source picture while Use text pattern is ticked."},
    {"FontBtn", "Chooses the font of the text pattern."},
    {"UseText", "Uses the typed text, in the chosen font, as the source picture instead of a picture file."},
};

// Pairs a label with the control whose value it shows. Both are control names from the spec table,
// kept as plain C strings and converted to QString when looked up.
struct ValueLabel
{
    // Name of the Label control whose caption is rewritten.
    const char *label;
    // Name of the control whose integer value becomes that caption.
    const char *control;
};

// Each pattern-panel slider that has a numeric readout beside it. A new slider with a readout
// needs a row here, or its label keeps the caption given in the spec table.
const ValueLabel kValueLabels[] = {
    {"GlassLbl", "GlassBar"},
    {"BlendLbl", "BlendBar"},
    {"ClipLbl", "ClipBar"},
};

// Rewrites the value captions from the current control values. For example, with BlendBar at 70
// the BlendLbl caption becomes "70". It only reads control values and session texts and sets
// captions, so running it again on the same state gives the same captions.
void refreshPipelineLabels(session::Session &session)
{
    // A reference, so the captions are set on the session's own control model.
    session::ControlModel &ui = session.controls;
    // The table names are plain ASCII, so converting them with fromLatin1 gives the same names the
    // controls were registered under.
    for (const ValueLabel &v : kValueLabels)
        ui.setCaption(QString::fromLatin1(v.label),
                      QString::number(ui.intValue(QString::fromLatin1(v.control))));
    // NoRim is a check box whose caption carries the rim width. The caption is a space, session
    // text 25, a colon and the RimBar value, so RimBar at 4 ends the caption in ": 4". The leading
    // space keeps it in line with the other check box captions in the table. The spec table's
    // fixed " White rim: 25" is replaced each time this runs.
    ui.setCaption(QStringLiteral("NoRim"), QLatin1Char(' ') + session.texts.caption(25) +
                                               QStringLiteral(": ") +
                                               QString::number(ui.intValue(QStringLiteral("RimBar"))));
}

} // namespace

// Registers this file's controls, tooltips and label refresher with the shared registry. The hint
// names and the names the refresher uses all refer to controls in the table added by the same
// call.
void registerControls(session::ControlRegistry &registry)
{
    // A new control needs only a new row in kPipelineControls. Its tooltip goes in kPipelineHints
    // under the same name.
    registry.addTable(kPipelineControls);
    // Hints are matched to controls by name. Each name in kPipelineHints is a name from
    // kPipelineControls. Controls without a hint row, such as the group boxes, get no tooltip from
    // this table.
    registry.addHints(kPipelineHints);
    // The refresher is a plain function with no captured state. It gets the session as its
    // argument each time it is called.
    registry.addLabelRefresher(refreshPipelineLabels);
}

} // namespace tg::pipeline
