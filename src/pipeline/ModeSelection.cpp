#include "pipeline/ModeSelection.h"

#include "geometry/Generators.h"
#include "geometry/GeometrySetup.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "session/Session.h"

#include <algorithm>
#include <iterator>

namespace tg::pipeline {

using session::Control;
using session::ControlModel;
using session::MessageType;
using session::RunSender;
using session::Session;

namespace {

const QString kPatternBox = QStringLiteral("PatternBox");
const QString kAutomatic = QStringLiteral("Automatic");
const QString kPatternsBtn = QStringLiteral("PatternsBtn");
const QString kRimBar = QStringLiteral("RimBar");

struct PanelButton
{
    const char *button;
    ControlPanel panel;
};

const PanelButton kPanelButtons[] = {
    {"PatternsBtn", ControlPanel::Pattern}, {"SettingsBtn", ControlPanel::Settings},
    {"VideoBtn", ControlPanel::Video},      {"SourceBtn", ControlPanel::TextSource},
    {"HarmBtn", ControlPanel::Pendulum},    {"PantoBtn", ControlPanel::Pendulum},
};

// Caption number of the pattern window for codes 0..16; the brick modes take PatPanel5's caption.
const int kPatternCaptions[] = {62, 51, 70, 55, 68, 69, 66, 108, 67, 56, 77, 146, 95, 109, 151, 177, 217};

// The geometries of this folder, and the modes a subsystem above it has registered.
bool modeBuilt(const Session &session, int code)
{
    return (code >= 0 && code <= 14) || session.ownModes.count(code) != 0;
}

bool pendulumCode(int code)
{
    return code == 15 || code == 16;
}

// What a mode needs that is not there yet, for the message that refuses it.
QString missingPart(int code)
{
    switch (code) {
    case 9:
    case 10:
    case 11:
        return QStringLiteral("the drawing board");
    case 12:
        return QStringLiteral("the smart grid");
    case 13:
        return QStringLiteral("the broken glass");
    case 14:
        return QStringLiteral("the geometry generator");
    case 15:
        return QStringLiteral("the harmonograph");
    case 16:
        return QStringLiteral("the pantograph");
    case 17:
    case 18:
        return QStringLiteral("the brick mosaics");
    default:
        return QStringLiteral("its panel");
    }
}

void sayNotThereYet(Session &session, int code)
{
    session.host->showMessage(MessageType::Information, geometryNotAvailable(session, code));
}

// The spirograph shows its curve as soon as it is chosen. With "Auto-update pattern" ticked the
// run that ends the selection draws the same curve, so it is drawn here only when no run follows,
// and only once a run has sized the canvas.
void drawSpirographAtOnce(Session &session)
{
    if (session.controls.checked(kAutomatic) || session.grid.CanvasWidth <= 0)
        return;
    session.run->clearAbort();
    geometry::spirograph(session);
    session.host->showResult(session.ResultBitmap);
    if (!session.VideoRendering)
        session.showStatus(10);
}

void wireGeometrySliders(Session &session, bool automatic)
{
    Session *s = &session;
    for (int k = 1; k <= 6; ++k) {
        Control &bar = session.controls.at(QStringLiteral("TrackBarP%1").arg(k));
        if (automatic) {
            bar.onChange = [s](Control &c) { UpdateChange(*s, c.name); };
            bar.onLastChange = [s](Control &c) { ChangeControl(*s, c.name); };
        } else {
            bar.onChange = [s](Control &c) { ChangeControl(*s, c.name); };
            bar.onLastChange = nullptr;
        }
    }
    // The broken-glass sliders (OrientBar, SizeBar, AngleBar, RandBar, RotBar) and the generator's
    // DensBar swap their own handlers between change and release in the same way; they join this
    // rewiring when their panels are built.
}

} // namespace

QString geometryNotAvailable(const Session &session, int code)
{
    return QStringLiteral("\"%1\" needs %2, which is not available in this version yet.")
        .arg(session.controls.at(kPatternBox).items.value(code), missingPart(code));
}

QString panelName(ControlPanel panel)
{
    switch (panel) {
    case ControlPanel::Pattern:
        return QStringLiteral("PatternPanel");
    case ControlPanel::Settings:
        return QStringLiteral("SettingsPanel");
    case ControlPanel::Video:
        return QStringLiteral("VideoPanel");
    case ControlPanel::TextSource:
        return QStringLiteral("SourcePanel");
    case ControlPanel::Pendulum:
        return QStringLiteral("HarmPanel");
    }
    return QString();
}

QString patternWindowCaption(const Session &session, int code)
{
    if (code >= 0 && code < int(std::size(kPatternCaptions)))
        return session.texts.caption(kPatternCaptions[code]);
    if (code == 17 || code == 18)
        return session.controls.at(QStringLiteral("PatPanel5")).caption;
    return QString();
}

QString controlWindowCaption(const Session &session, const ControlWindowState &window)
{
    const int code = session.grid.GeometryType;
    if (window.shownPanel == ControlPanel::Pattern)
        return patternWindowCaption(session, code);
    if (window.shownPanel == ControlPanel::Pendulum && code == 16)
        return session.controls.at(QStringLiteral("PantoBtn")).caption;
    return session.controls.at(panelName(window.shownPanel)).caption;
}

QString patternWindowPanel(int code)
{
    switch (code) {
    case 12:
        return QStringLiteral("PatPanel3");
    case 13:
        return QStringLiteral("PatPanel2");
    case 14:
        return QStringLiteral("PatPanel4");
    case 17:
    case 18:
        return QStringLiteral("PatPanel5");
    default:
        return QStringLiteral("PatPanel1");
    }
}

void SelectType(Session &session, ControlWindowState &window)
{
    if (session.ScriptLoading || session.Busy)
        return;
    ControlModel &ui = session.controls;
    if (session.VideoRendering) {
        // The frames of a video being made keep the script's geometry.
        ui.setValueSilently(kPatternBox, session.grid.GeometryType);
        return;
    }
    const int code = ui.intValue(kPatternBox);
    if (!modeBuilt(session, code)) {
        // The mode in force stays, and so does the box showing it.
        sayNotThereYet(session, code);
        ui.setValueSilently(kPatternBox, session.grid.GeometryType);
        return;
    }

    if ((code == 12 || code == 13 || code == 14) && !session.PictureLoaded) {
        // These work on the picture itself; the mode in force stays.
        session.host->showMessage(MessageType::Information,
                                  QStringLiteral("\"%1\" works on a source picture: load one first.")
                                      .arg(ui.at(kPatternBox).items.value(code)));
        ui.setValueSilently(kPatternBox, session.grid.GeometryType);
        return;
    }

    session.Busy = true;
    const bool leftAFigure = pendulumCode(session.grid.GeometryType) && !pendulumCode(code);
    geometry::applyGeometrySetup(session, code);
    // A pendulum figure in the viewer belongs to its mode: the new mode starts from the last mosaic.
    if (leftAFigure && !session.ResultBitmap.isEmpty())
        session.host->showResult(session.ResultBitmap);
    if (const auto mode = session.ownModes.find(code); mode != session.ownModes.end() && mode->second.chosen)
        mode->second.chosen(session);
    if (code == 8)
        drawSpirographAtOnce(session);
    if (pendulumCode(code))
        ChangeTab(session, window, code == 15 ? QStringLiteral("HarmBtn") : QStringLiteral("PantoBtn"));
    else if (window.open)
        ChangeTab(session, window, kPatternsBtn);
    session.Busy = false;

    if (code <= 9)
        ChangeControl(session, kPatternBox);
    session.processEvents();
}

void ChangeTab(Session &session, ControlWindowState &window, const QString &sender)
{
    if (!session.FormReady)
        return;
    int code = session.grid.GeometryType;
    if (window.open && pendulumCode(code) && sender == kPatternsBtn)
        return;

    const auto button = std::find_if(std::begin(kPanelButtons), std::end(kPanelButtons),
                                     [&](const PanelButton &b) { return sender == QLatin1String(b.button); });
    if (button == std::end(kPanelButtons))
        return;
    const bool pantograph = sender == QLatin1String("PantoBtn");
    if (button->panel == ControlPanel::Pendulum && !modeBuilt(session, pantograph ? 16 : 15)) {
        sayNotThereYet(session, pantograph ? 16 : 15);
        return;
    }

    ControlModel &ui = session.controls;
    if (button->panel == ControlPanel::Pattern) {
        window.caption = patternWindowCaption(session, code);
        window.sizePanel = patternWindowPanel(code);
    } else {
        window.sizePanel = panelName(button->panel);
        window.caption = pantograph ? ui.at(sender).caption : ui.at(window.sizePanel).caption;
    }
    window.shownPanel = button->panel;
    if (button->panel == ControlPanel::Pendulum) {
        code = pantograph ? 16 : 15;
        session.grid.GeometryType = uint8_t(code);
    }

    // The pendulum panel shows the pages of the figure in force (when the program has that panel).
    const auto show = [&ui](const char *name, bool on) {
        if (session::Control *c = ui.find(QString::fromLatin1(name)))
            c->visible = on;
    };
    const bool pintograph = code == 16;
    show("PageControl3", pintograph);
    show("DensPanel", code == 15);
    show("PageControl2", !pintograph);
    show("TabInter", !pintograph);

    window.open = true;
    if (pendulumCode(code)) {
        const bool wasBusy = session.Busy;
        session.Busy = true;
        ui.setValueSilently(kPatternBox, code);
        // The figures have no drawing board (the panel buttons reach them without the mode box).
        ui.setVisible(QStringLiteral("TabDraw"), false);
        session.Busy = wasBusy;
        show("FillPanel", true);
        ui.setValueSilently(QStringLiteral("PageControl0"), 0);
        if (!session.updateButtonAborts)
            ui.setCaption(QStringLiteral("UpdateBtn"), session.texts.caption(178));
        if (window.onShow)
            window.onShow(window);
        if (const auto mode = session.ownModes.find(code); mode != session.ownModes.end() && mode->second.shown)
            mode->second.shown(session);
        return;
    }
    show("FillPanel", false);
    // While a run is in progress the update button is the abort button and keeps its caption.
    if (!session.updateButtonAborts)
        ui.setCaption(QStringLiteral("UpdateBtn"), session.texts.caption(4));
    if (window.onShow)
        window.onShow(window);
}

void UpdateChange(Session &session, const QString &sender)
{
    session.refreshValueLabels();
    // The rim is part of the source picture; without a picture there is nothing to frame again.
    if (sender == kRimBar && (session.PictureLoaded || session.TextPattern)) {
        const Status loaded = LoadNewPicture(session, ReloadSender::NoRim);
        if (!loaded)
            session.host->showMessage(MessageType::Error, loaded.message());
    }
    session.processEvents();
}

void ChangeControl(Session &session, const QString &sender)
{
    UpdateChange(session, sender);
    if (session.controls.checked(kAutomatic) && !session.Busy && !session.VideoRendering)
        CreateMosaic(session, RunSender::Control);
}

void ToggleAutomatic(Session &session)
{
    wireGeometrySliders(session, session.controls.checked(kAutomatic));
}

void wireModeSelection(Session &session, ControlWindowState &window)
{
    ControlModel &ui = session.controls;
    Session *s = &session;
    ControlWindowState *w = &window;
    auto on = [&ui](const char *name) -> Control & { return ui.at(QString::fromLatin1(name)); };

    // The box's change comes from the user only; setting its item from code selects nothing.
    on("PatternBox").onChange = [s, w](Control &) { SelectType(*s, *w); };
    on("Automatic").onClick = [s](Control &) { ToggleAutomatic(*s); };
    wireGeometrySliders(session, true);

    for (const char *name : {"BlendBar", "ClipBar"}) {
        on(name).onChange = [s](Control &c) { UpdateChange(*s, c.name); };
        on(name).onLastChange = [s](Control &c) { ChangeControl(*s, c.name); };
    }
    on("GlassBar").onChange = [s](Control &c) { ChangeControl(*s, c.name); };
    on("RimBar").onChange = [s](Control &c) { UpdateChange(*s, c.name); };

    for (const PanelButton &b : kPanelButtons)
        on(b.button).onClick = [s, w](Control &c) { ChangeTab(*s, *w, c.name); };
}

} // namespace tg::pipeline
