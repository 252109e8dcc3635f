#pragma once

#include "session/SessionFwd.h"

#include <QString>
#include <functional>

namespace tg::pipeline {

using session::Session;

/// The panels the control window shows, in the order of their buttons.
enum class ControlPanel { Pattern = 0, Settings = 1, Video = 2, TextSource = 3, Pendulum = 4 };

/**
 * The floating control window as the behaviour sees it: open or closed, which
 * panel it shows, its caption, and the panel whose size its client area
 * takes. The desktop window renders it; it never holds a widget.
 */
struct ControlWindowState
{
    bool open = false;
    ControlPanel shownPanel = ControlPanel::Pattern;
    QString caption;
    /// The panel whose size the window's client area takes: a pattern sub-panel ("PatPanel1".."PatPanel5")
    /// while the pattern panel is shown, else the shown panel itself ("SettingsPanel", ...).
    QString sizePanel;

    /// Called each time a panel has been put into the window (opened, switched or re-shown), so the
    /// desktop can create, resize, retitle and fill its window.
    std::function<void(const ControlWindowState &)> onShow;

    /// The window was closed by its caption button; the next panel button opens it again.
    void markClosed() { open = false; }
};

/// Component name of a panel's home: "PatternPanel", "SettingsPanel", "VideoPanel", "SourcePanel",
/// "HarmPanel".
QString panelName(ControlPanel panel);

/// The message for a mode whose part this version does not have yet (codes 9..18).
QString geometryNotAvailable(const Session &session, int code);

/// The control window's caption for the pattern panel while the mode of that code is selected.
QString patternWindowCaption(const Session &session, int code);
/// The control window's caption for what it shows now (after a language switch, in the new language).
QString controlWindowCaption(const Session &session, const ControlWindowState &window);
/// The pattern sub-panel whose size the control window takes for that code.
QString patternWindowPanel(int code);

/**
 * Change of the mode box: reconfigures the controls for the item now chosen
 * in PatternBox, re-shows the pattern panel if the control window is open,
 * and then refreshes the labels (a run in automatic mode) for codes 0..9.
 * Ignored while a run, another selection or the reading of a script is in
 * progress. Modes whose panels are not built yet say so through the host
 * and leave everything as it was.
 */
void SelectType(Session &session, ControlWindowState &window);

/**
 * A click of one of the panel buttons (PatternsBtn, SettingsBtn, VideoBtn,
 * SourceBtn, HarmBtn, PantoBtn): shows that panel in the control window,
 * opening the window when it is closed. Does nothing before the window is
 * ready, and "Controls" does nothing while a pendulum mode fills the open
 * window.
 */
void ChangeTab(Session &session, ControlWindowState &window, const QString &sender);

/// The value labels, a reload of the source when the rim slider sent it, then one round of messages.
void UpdateChange(Session &session, const QString &sender);

/// UpdateChange, then a run when "Auto-update pattern" is ticked and neither a run nor a video is in
/// progress.
void ChangeControl(Session &session, const QString &sender);

/**
 * Click of "Auto-update pattern" (also when its state is changed from code):
 * ticked, the geometry sliders update their labels while moving and run on
 * release; unticked, every move goes to ChangeControl and a release does
 * nothing.
 */
void ToggleAutomatic(Session &session);

/**
 * Hangs the mode selection on the control model: the mode box, the panel
 * buttons, "Auto-update pattern" with the geometry sliders (wired as when it
 * is ticked until it is first changed), the glass, blend and clip sliders,
 * and the rim slider. The session and the window state must outlive the
 * model's handlers. Complements wireMosaicHandlers, which wires the other
 * controls.
 */
void wireModeSelection(Session &session, ControlWindowState &window);

} // namespace tg::pipeline
