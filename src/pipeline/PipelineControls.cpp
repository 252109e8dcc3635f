#include "pipeline/PipelineControls.h"

#include "session/ControlRegistry.h"
#include "session/Session.h"

namespace tg::pipeline {

namespace {

using K = session::ControlKind;
using session::ControlSpec;

#define VIDEO_SIZE_ITEMS                                                                                     \
    "Original size|240 x 180 (4:3)|320 x 240 (4:3)|400 x 300 (4:3)|480 x 360 (4:3)|600 x 450 (4:3)|"         \
    "768 x 576 (4:3)|1024 x 768 (4:3)|1280 x 960 (4:3)|1440 x 1080 (4:3)|1920 x 1440 (4:3)|"                 \
    "240 x 135 (16:9)|320 x 180 (16:9)|400 x 225 (16:9)|480 x 270 (16:9)|600 x 338 (16:9)|"                  \
    "768 x 432 (16:9)|1024 x 576 (16:9)|1280 x 720 (16:9)|1440 x 810 (16:9)|1920 x 1080 (16:9)"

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

    // Video panel: what the mosaic run reads of it.
    {"ShowPreview",  K::CheckBox,  "VideoPanel", 0, 1, 1, 1, " Show preview"},
    {"VideoSizeBox", K::ComboBox,  "VideoPanel", 0, 0, 1, 2, "", true, true, VIDEO_SIZE_ITEMS},

    // Text source panel.
    {"Edit1",        K::Edit,      "SourcePanel", 0, 0, 1, 0, ""},
    {"FontBtn",      K::Button,    "SourcePanel", 0, 0, 1, 0, "Font"},
    {"UseText",      K::CheckBox,  "SourcePanel", 0, 1, 1, 0, " Use text pattern"},
};
// clang-format on

struct ValueLabel
{
    const char *label;
    const char *control;
};

const ValueLabel kValueLabels[] = {
    {"GlassLbl", "GlassBar"},
    {"BlendLbl", "BlendBar"},
    {"ClipLbl", "ClipBar"},
};

void refreshPipelineLabels(session::Session &session)
{
    session::ControlModel &ui = session.controls;
    for (const ValueLabel &v : kValueLabels)
        ui.setCaption(QString::fromLatin1(v.label),
                      QString::number(ui.intValue(QString::fromLatin1(v.control))));
    ui.setCaption(QStringLiteral("NoRim"), QLatin1Char(' ') + session.texts.caption(25) +
                                               QStringLiteral(": ") +
                                               QString::number(ui.intValue(QStringLiteral("RimBar"))));
}

} // namespace

void registerControls(session::ControlRegistry &registry)
{
    registry.addTable(kPipelineControls);
    registry.addLabelRefresher(refreshPipelineLabels);
}

} // namespace tg::pipeline
