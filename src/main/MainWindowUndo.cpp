#include "core/UndoSteps.h"
#include "main/BoardView.h"
#include "main/MainWindow.h"
#include "main/ResultViewer.h"
#include "pipeline/MosaicHandlers.h"
#include "pipeline/MosaicRun.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <utility>

namespace tg::ui {

void MainWindow::recordUndoStep(const ControlAction &action)
{
    if (m_restoring)
        return;
    // One drag of a slider is one step, however many values it passed.
    const bool sameDrag =
        action.kind != ControlAction::Click && action.name == m_lastUndoControl && m_dragging;
    const bool changed = m_undo.controlsChanged(core::captureControls(m_session), sameDrag);
    // A handler that drew its result at once (a stroke, a pendulum slider) makes the step's result.
    if (!m_running) {
        raster::Picture drawn = m_host->takeShownResult();
        if (!drawn.isEmpty()) {
            m_session.resultUnfinished = false;
            m_undo.resultShown(std::move(drawn), m_undo.current().controls, std::nullopt, true);
            showResultState();
        }
    }
    if (!changed)
        return;
    m_lastUndoControl = action.name;
    const session::Control *c = m_session.controls.find(action.name);
    m_dragging = action.kind == ControlAction::Change && c && c->kind == session::ControlKind::TrackBar;
    updateUndoActions();
    // Without automatic update nothing else happens: the status bar says at once what the change means.
    // A note of the handler (open strokes, say) stays unless the result is no longer what it was about.
    if (!m_running && !m_session.Busy && !m_viewer->picture().isNull() && m_undo.current().result) {
        const QString truth = core::resultStatusText(m_session, m_undo.current());
        const QString shown = m_session.controls.at(QStringLiteral("StatusPanel")).caption.trimmed();
        if (truth != m_session.texts.message(10) || shown == core::outOfDateText(m_session) ||
            shown == core::unfinishedText(m_session))
            m_session.showStatusText(truth);
    }
    refreshControls();
}

void MainWindow::recordRunResult()
{
    raster::Picture shown = m_host->takeShownResult();
    const bool mosaicRun = std::exchange(m_mosaicRun, false);
    if (!mosaicRun || shown.isEmpty())
        return; // a run refused or failed leaves the result as it was
    // What the user changed during the run was handled at its processing points; the controls now are
    // what the run made its result from.
    const session::ControlSnapshot now = core::captureControls(m_session);
    m_undo.replaceControls(now);
    m_undo.resultShown(std::move(shown), now, m_session.runSeed, !m_session.resultUnfinished);
    updateUndoActions();
    showResultState();
}

void MainWindow::restoreStep(const session::UndoHistory::Step &step)
{
    const std::shared_ptr<session::KeptResult> result = step.result;
    const int code = m_session.grid.GeometryType;
    m_restoring = true;
    core::restoreControls(m_session, step.controls);
    if (m_session.grid.GeometryType != code)
        showModePanel();
    m_restoring = false;
    m_dragging = false;
    // What the controls are now (a newer source picture stays), with the result shown then.
    m_undo.replaceControls(core::captureControls(m_session));
    const bool automatic = m_session.controls.checked(QStringLiteral("Automatic"));
    if (result && core::showKeptResult(m_session, *result)) {
        (void)m_host->takeShownResult(); // it is the step's own result
        m_session.showStatusText(core::resultStatusText(m_session, m_undo.current()));
        const bool figure = m_session.grid.GeometryType == 15 || m_session.grid.GeometryType == 16;
        if (automatic && !figure && !m_undo.current().upToDate())
            pipeline::CreateMosaic(m_session, session::RunSender::Control);
    } else if (m_session.grid.GeometryType == 15 || m_session.grid.GeometryType == 16) {
        // A figure is drawn again at once from its controls, as its panel draws it when shown.
        m_restoring = true;
        showModePanel();
        m_restoring = false;
        if (raster::Picture drawn = m_host->takeShownResult(); !drawn.isEmpty())
            m_undo.resultShown(std::move(drawn), m_undo.current().controls, std::nullopt, true);
    } else if (result && result->remakeable() &&
               result->madeFrom().makesTheSameResultAs(m_undo.current().controls)) {
        // The picture was dropped to keep the history small: the same run with the same seed makes it again.
        m_session.nextRunSeed = result->seed();
        pipeline::CreateMosaic(m_session, session::RunSender::UpdateButton);
    } else if (automatic) {
        pipeline::CreateMosaic(m_session, session::RunSender::Control);
    } else if (!m_viewer->picture().isNull()) {
        m_session.showStatusText(core::outOfDateText(m_session));
    }
    showResultState();
    refreshControls();
}

void MainWindow::undo()
{
    if (m_running || !m_undo.canUndo())
        return;
    restoreStep(m_undo.undo());
    updateUndoActions();
    markResultUnsaved();
}

void MainWindow::redo()
{
    if (m_running || !m_undo.canRedo())
        return;
    restoreStep(m_undo.redo());
    updateUndoActions();
    markResultUnsaved();
}

void MainWindow::showResultState()
{
    // The title says when the result shown is unfinished, as long as it is shown.
    static const QString mark = QStringLiteral(" (unfinished)");
    QString title = windowTitle();
    title.remove(QStringLiteral("[*]"));
    if (title.endsWith(mark))
        title.chop(mark.size());
    if (m_session.resultUnfinished)
        title += mark;
    setWindowTitle(title + QStringLiteral("[*]"));
}

void MainWindow::showModePanel()
{
    const int code = m_session.grid.GeometryType;
    if (code == 15 || code == 16)
        changeTab(code == 15 ? QStringLiteral("HarmBtn") : QStringLiteral("PantoBtn"));
    else if (m_windowState.open)
        changeTab(QStringLiteral("PatternsBtn"));
}

void MainWindow::updateUndoActions()
{
    if (m_undoAction)
        m_undoAction->setEnabled(m_undo.canUndo());
    if (m_redoAction)
        m_redoAction->setEnabled(m_undo.canRedo());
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
