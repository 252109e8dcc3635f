#include "main/BoardView.h"
#include "main/MainWindow.h"
#include "main/ResultViewer.h"

#include "geometry/DrawingBoard.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>

namespace tg::ui {

namespace {

// The controls whose values make up what the user has set: sliders, spin edits, boxes, edits, the ticks
// of check lists.
bool remembered(const session::Control &c)
{
    using K = session::ControlKind;
    return (c.kind == K::TrackBar || c.kind == K::SpinEdit || c.kind == K::CheckBox ||
            c.kind == K::RadioButton || c.kind == K::ComboBox || c.kind == K::Edit ||
            c.kind == K::CheckList) &&
           c.name != QLatin1String("PageControl0");
}

// The boards the user draws on with the mouse: kaleidoscope, free drawing, manual pattern.
bool drawnOnBoard(int code)
{
    return code >= 9 && code <= 11;
}

} // namespace

MainWindow::ControlState MainWindow::captureControls()
{
    ControlState state;
    for (const session::Control *c : m_session.controls.all())
        if (remembered(*c))
            state.controls.push_back({c->name, c->value, c->text, c->itemChecks});
    if (drawnOnBoard(m_session.grid.GeometryType))
        state.strokes = geometry::boardState(m_session).strokes;
    return state;
}

void MainWindow::recordUndoStep(const ControlAction &action)
{
    ControlState now = captureControls();
    if (now == m_currentControls)
        return;
    // One drag of a slider is one step, however many values it passed.
    const bool sameDrag = !m_undoStack.empty() && action.kind != ControlAction::Click &&
                          action.name == m_lastUndoControl && m_dragging;
    if (!sameDrag) {
        m_undoStack.push_back(m_currentControls);
        if (m_undoStack.size() > 100)
            m_undoStack.erase(m_undoStack.begin());
    }
    m_redoStack.clear();
    m_currentControls = std::move(now);
    m_lastUndoControl = action.name;
    m_dragging = action.kind == ControlAction::Change &&
                 m_session.controls.at(action.name).kind == session::ControlKind::TrackBar;
    updateUndoActions();
}

void MainWindow::restoreControls(const ControlState &state)
{
    session::ControlModel &ui = m_session.controls;
    // A different mode first: selecting it sets the sliders up, then the stored values go back on top.
    for (const RememberedControl &r : state.controls)
        if (r.name == QLatin1String("PatternBox") && ui.value(r.name) != r.value)
            ui.userSetValue(r.name, r.value);
    for (const RememberedControl &r : state.controls) {
        session::Control *c = ui.find(r.name);
        if (!c)
            continue;
        if (c->kind == session::ControlKind::Edit)
            c->text = r.text;
        else if (c->kind == session::ControlKind::CheckList && c->itemChecks.size() == r.checks.size())
            c->itemChecks = r.checks; // the mode restored first brought the same items back
        else if (c->value != r.value)
            ui.setValueSilently(r.name, r.value);
    }
    m_session.refreshValueLabels();
    pipeline::ToggleAutomatic(m_session); // the sliders wired for the restored automatic mode
    // On a drawing board the drawing goes back to the strokes it had then.
    if (drawnOnBoard(m_session.grid.GeometryType) && geometry::boardState(m_session).strokes != state.strokes) {
        geometry::PrepareBoard(m_session);
        geometry::EraseKaleidoscope(m_session);
        geometry::drawStrokes(m_session, state.strokes);
        m_boardView->setPicture(geometry::boardState(m_session).BoardBitmap.toImage());
    }
    m_currentControls = captureControls();
    m_dragging = false;
    // A run follows as it would have followed the change; without one the view says that the mosaic
    // shown no longer matches the controls.
    if (ui.checked(QStringLiteral("Automatic")))
        pipeline::CreateMosaic(m_session, session::RunSender::Control);
    else
        sayWhenTheMosaicIsOutOfDate();
    refreshControls();
}

void MainWindow::undo()
{
    if (m_running || m_undoStack.empty())
        return;
    m_redoStack.push_back(m_currentControls);
    const ControlState previous = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    restoreControls(previous);
    updateUndoActions();
    markResultUnsaved();
}

void MainWindow::redo()
{
    if (m_running || m_redoStack.empty())
        return;
    m_undoStack.push_back(m_currentControls);
    const ControlState next = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    restoreControls(next);
    updateUndoActions();
    markResultUnsaved();
}

void MainWindow::updateUndoActions()
{
    if (m_undoAction)
        m_undoAction->setEnabled(!m_undoStack.empty());
    if (m_redoAction)
        m_redoAction->setEnabled(!m_redoStack.empty());
}

void MainWindow::toggleFullScreenViewer()
{
    // The viewer alone on the whole screen; F11 or Esc bring the window back. The menus' shortcuts are
    // the window's own too (see buildMenus), so they keep working while the menu bar is hidden.
    const bool full = !isFullScreen();
    if (full) {
        // What the settings keep is the window as the user had it, not the full screen.
        m_placeBeforeFullScreen = placement();
    }
    for (QWidget *w : m_chrome)
        w->setVisible(!full);
    menuBar()->setVisible(!full);
    statusBar()->setVisible(!full);
    if (full) {
        showFullScreen();
    } else {
        const bool maximized = m_placeBeforeFullScreen && m_placeBeforeFullScreen->maximized;
        m_placeBeforeFullScreen.reset();
        if (maximized)
            showMaximized();
        else
            showNormal();
    }
}

} // namespace tg::ui
