/*
 * Puts the caption and message tables of session.texts onto the named controls of the control
 * model. applyTexts goes through the binding list, refills the combo boxes whose items are
 * captions, and builds the texts made of messages and session state. It then runs the registry's
 * text refreshers and the value labels. LoadLanguage replaces session.texts first and only then
 * calls applyTexts, so every caption read comes from the new tables. boundCaption is shared with
 * the window, which captions the names the control model lacks.
 */
#include "session/LanguageTexts.h"

#include "localisation/LanguageFile.h"
#include "session/Session.h"

#include <QFileInfo>

namespace tg::session {

namespace {

// clang-format off
// Which control shows which caption. Two controls the list also names keep captions of their own:
// TabPintA (" Panto Left ") would be named after the pantograph button by 217, and TabSheet5 would
// be named after the harmonograph button by 177.
const CaptionBinding kBindings[] = {
    {1, "FontBtn"}, {2, "LoadMaskBtn"}, {3, "TabViewer"}, {4, "UpdateBtn"}, {5, "LoadFXBtn"},
    {6, "Button23"}, {6, "SubmitBtn3"}, {8, "TabDraw"}, {9, "EraseBtn"}, {9, "EraseBtn2"},
    {10, "ApplyMask"}, {11, "ApplyShade"}, {12, "AutoAlias"}, {13, "Automatic"}, {14, "AutoSave"},
    {15, "Blending"}, {16, "ShowPictArea"}, {17, "PatternColors"}, {19, "Edges"}, {20, "GlassFX"},
    {21, "GridShow"}, {22, "KeepShape"}, {23, "FrameOnly"}, {25, "NoRim"}, {26, "ShowPreview"},
    {28, "UseText"}, {29, "WhiteGrid"}, {30, "Label1"}, {30, "Label71"}, {31, "Language1"},
    {32, "Label67"}, {33, "GroupBox2"}, {36, "DeformBox"}, {37, "PatBox"}, {38, "Label23"},
    {39, "GroupBox7"}, {40, "SourcePanel"}, {41, "GroupBox9"}, {42, "KaleidoBox"}, {43, "GroupBox10"},
    {44, "Label37"}, {45, "GroupBox11"}, {46, "Label43"}, {47, "Label8"}, {47, "PenColourLabel"}, {48, "Label9"},
    {49, "LabelP1"}, {50, "About2"}, {52, "Tools1"}, {53, "GlassFX1"}, {54, "Help2"}, {54, "HelpMenu1"}, {57, "Load1"},
    {58, "Mask1"}, {59, "Monthly1"}, {60, "Off1"}, {63, "SaveBitmap1"}, {64, "Script1"},
    {65, "Sourcebitmap1"}, {71, "Update1"}, {72, "Updatenow1"}, {73, "Weekly1"}, {75, "SmartColors"},
    {76, "SmartPattern"}, {79, "Newsourcepicture1"}, {80, "ReloadBtn"}, {81, "LoadScriptBtn"},
    {82, "TabSheet1"}, {83, "PatternPanel"}, {84, "VideoPanel"}, {86, "Windows1"},
    {87, "Showvideoplayer1"}, {88, "Skin1"}, {89, "SaveVideo1"}, {90, "Saveproject1"},
    {91, "Openproject1"}, {92, "Deleteproject1"}, {93, "CBOpenPlayer"}, {109, "GlassBox"},
    {110, "Savefreedrawing1"}, {111, "Showsavefolder1"}, {112, "Showmaskfolder1"},
    {113, "Showpatternfolder1"}, {114, "Showprojectfolder1"}, {115, "Showpicturefolder1"},
    {116, "Showscriptfolder1"}, {117, "CBAutoLoad"}, {118, "Savekaleidoscope1"}, {122, "Label34"},
    {123, "Label50"}, {124, "Label52"}, {125, "Label54"}, {126, "Label56"}, {127, "Label58"},
    {128, "OutlineBox"}, {129, "ShadeBox"}, {130, "FrameBox"}, {131, "CBTrim"}, {132, "SmartLbl1"},
    {133, "SmartLbl2"}, {134, "SmartLbl3"}, {134, "Label68"}, {135, "SmartLbl4"}, {135, "Label62"},
    {136, "SmartBox"}, {137, "MaskBox"}, {138, "MathBox"}, {139, "Label24"}, {140, "Label26"},
    {141, "Label25"}, {142, "Label28"}, {143, "Label29"}, {143, "Label60"}, {143, "Label69"},
    {144, "LuckyBtn"}, {145, "ResetBtn3"}, {146, "ManualBox"}, {152, "Opengeometry1"},
    {153, "Savegeometry1"}, {154, "CBFolder"}, {155, "GroupBox12"}, {156, "SettingsPanel"},
    {160, "Label15"}, {160, "Label36"}, {161, "Label27"}, {161, "Label20"}, {162, "CBAlias"},
    {163, "CBSkipCenter"}, {164, "CBKeep"}, {165, "RB2"}, {166, "CanvasColourLabel"}, {167, "Label32"},
    {168, "TabColor"}, {169, "PatternsBtn"}, {170, "Label6"}, {170, "Label18"}, {170, "Label14"},
    {171, "ProjectPanel"}, {172, "Label21"}, {173, "Label35"}, {174, "ZoomFit"}, {175, "Label38"},
    {175, "Label3"}, {175, "Label16"}, {175, "Label11"}, {176, "CBInterPol"}, {177, "HarmBtn"},
    {177, "HarmPanel"}, {179, "CB3"}, {180, "LuckyHarmBtn"}, {181, "TabInter"}, {182, "RB1"},
    {183, "RB3"}, {184, "Newskin1"}, {185, "Label12"}, {186, "TabOption"}, {187, "TabHorP"},
    {188, "Label19"}, {188, "Label61"}, {189, "PatternPanel"}, {190, "Label31"}, {191, "TabVerA"},
    {192, "Label7"}, {192, "Label4"}, {192, "Label17"}, {192, "Label10"}, {193, "CBPrint"},
    {195, "SettingsPanel"}, {195, "SettingsBtn"}, {196, "Label33"}, {197, "Label30"},
    {198, "TabSheet6"}, {199, "Sync1"}, {200, "Sync2"}, {201, "SourcePanel"}, {202, "SourceBtn"},
    {203, "PatternColors"}, {204, "CB4"}, {205, "TabHorB"}, {206, "VideoBtn"}, {207, "VideoPanel"},
    {208, "Label22"}, {209, "TabVerP"}, {210, "CBInnerA"}, {210, "CBInnerB"}, {211, "Label42"},
    {261, "Label44"}, {212, "Label45"}, {213, "Label46"}, {214, "Label47"}, {215, "Label48"},
    {216, "Label49"}, {216, "Label63"}, {217, "PantoBtn"}, {220, "TabPinto"}, {221, "TabPintRot"},
    {222, "CBBound"}, {240, "Label64"}, {241, "Label65"}, {242, "Label66"}, {243, "RBColorDither"},
    {244, "CB3D"}, {245, "CBMIni1x1"}, {246, "CBMiniLshap"}, {252, "CommonBox"}, {253, "SpecificBox"},
    {254, "Projects1"}, {255, "Edit1"}, {256, "Mosaic1"}, {257, "View1"}, {258, "Recentprojects1"}, {259, "Undo1"},
    {260, "Redo1"},
};
// clang-format on

// The mode box in code order; 0 stands for the fixed names of the entries no language names.
constexpr int kModeCaptions[] = {74, 51, 70, 55,  68,  69,  66,  108, 67, 56,
                                 77, 0,  95, 109, 151, 177, 217, 0,   0};
// The zeros of kModeCaptions take these names in order, one each. The mode box has three zeros
// (its 12th, 18th and 19th entries), so this list must hold at least three names or applyTexts
// reads past its end.
const char *const kFixedModeNames[] = {"Manual pattern draw", "LEGO bricks", "Ministeck"};

// Replaces the items of a combo box and keeps the item chosen (no handler fires).
void setItems(ControlModel &ui, const QString &name, const QStringList &items)
{
    Control *box = ui.find(name);
    if (!box)
        return;
    // The chosen index is saved before the items change and written back afterwards, so the mode
    // or shape in force stays chosen across a language switch.
    const double chosen = box->value;
    box->items = items;
    // An empty list gives the range -1..-1; otherwise the range is 0..size-1, e.g. five captions
    // give 0..4.
    box->minimum = items.isEmpty() ? -1 : 0;
    box->maximum = items.size() - 1;
    box->value = chosen;
}

QStringList captionRange(const Session &session, int first, int last)
{
    // Captions first..last with both ends included: 247..251 gives five items, and first greater
    // than last gives an empty list.
    QStringList items;
    for (int n = first; n <= last; ++n)
        items.append(session.texts.caption(n));
    return items;
}

} // namespace

std::span<const CaptionBinding> captionBindings()
{
    return kBindings;
}

QString boundCaption(const Session &session, const CaptionBinding &binding)
{
    const QString &text = session.texts.caption(binding.caption);
    // The status bar's project panel names the project or geometry file opened last; only without one
    // does it show the words for the default settings.
    if (binding.caption == 171 && !session.ProjectName.isEmpty())
        return QLatin1Char(' ') + session.ProjectName;
    // Caption 93 gets one leading blank unless it is empty or already starts with one: "Open"
    // becomes " Open", while " Open" stays as it is.
    if (binding.caption == 93 && !text.isEmpty() && !text.startsWith(QLatin1Char(' ')))
        return QLatin1Char(' ') + text;
    return text;
}

void applyTexts(Session &session)
{
    ControlModel &ui = session.controls;
    // Rows are applied in table order, so when a name appears several times the later row's
    // caption is the one left; names the control model lacks are left to the window.
    for (const CaptionBinding &b : kBindings)
        if (ui.find(QString::fromLatin1(b.name)))
            ui.setCaption(QString::fromLatin1(b.name), boundCaption(session, b));

    QStringList modes;
    int fixed = 0;
    // Each nonzero entry takes its caption and each zero takes the next fixed name, so the box
    // gets 19 items in this order.
    for (int n : kModeCaptions)
        modes.append(n ? session.texts.caption(n) : QString::fromLatin1(kFixedModeNames[fixed++]));
    setItems(ui, QStringLiteral("PatternBox"), modes);
    // Each of the six shape boxes PatBox1..PatBox6 gets the same five captions 247..251.
    for (int k = 1; k <= 6; ++k)
        setItems(ui, QStringLiteral("PatBox%1").arg(k), captionRange(session, 247, 251));
    // Both arrangement boxes get captions 147..150, four items.
    for (const char *box : {"GeomBox", "FreeGeomBox"})
        setItems(ui, QString::fromLatin1(box), captionRange(session, 147, 150));
    // Only the first item of the video size box is a caption; the others keep their own text, and
    // an empty box is left alone.
    if (Control *sizes = ui.find(QStringLiteral("VideoSizeBox")); sizes && !sizes->items.isEmpty())
        sizes->items[0] = session.texts.caption(96);

    const raster::Picture &source = session.SourceBitmap;
    // The size label reads message 9 followed by the source size, e.g. a 1240 by 1754 source gives
    // message 9 then ": 1240 x 1754".
    if (ui.find(QStringLiteral("Label13")))
        ui.setCaption(QStringLiteral("Label13"),
                      session.texts.message(9) +
                          QStringLiteral(": %1 x %2").arg(source.width()).arg(source.height()));
    // A run's own status texts follow the new tables from its next step on.
    if (!session.Busy && !session.VideoRendering && ui.find(QStringLiteral("StatusPanel")))
        ui.setCaption(QStringLiteral("StatusPanel"), QLatin1Char(' ') + session.texts.message(10));
    if (ui.find(QStringLiteral("UpdateBtn"))) {
        const int code = session.grid.GeometryType;
        // Priority: while updateButtonAborts is set the button shows message 5; otherwise geometry
        // types 15 and 16 show caption 178 and every other type shows caption 4.
        ui.setCaption(QStringLiteral("UpdateBtn"), session.updateButtonAborts ? session.texts.message(5)
                                                   : code == 15 || code == 16 ? session.texts.caption(178)
                                                                              : session.texts.caption(4));
    }

    // The registry's refreshers run after the list, so a caption they set for a control wins over
    // the list's caption for it; value labels come last.
    for (ControlRegistry::TextRefresher refresh : session.registry.textRefreshers())
        refresh(session);
    session.refreshValueLabels();
}

bool LoadLanguage(Session &session, const QString &path)
{
    // An empty path, or one that is not a regular file (a folder, say), fails before any read.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        // The texts in force stay; at a start those are the program's own English.
        session.host->showMessage(
            MessageType::Warning,
            QStringLiteral("Warning: language file not found.\nSwitching to English (default)"));
        return false;
    }
    QString error;
    // When readLanguageFile returns nothing, the text it put in error is what the host shows.
    const std::optional<localisation::LanguageFile> file = localisation::readLanguageFile(path, &error);
    if (!file) {
        session.host->showMessage(MessageType::Error, error);
        return false;
    }
    // The tables are replaced only after a successful read, and applyTexts must follow so that the
    // controls show the new tables.
    session.texts = localisation::languageTables(*file);
    applyTexts(session);
    return true;
}

} // namespace tg::session
