#include "main/BoardView.h"
#include "main/ControlWindow.h"
#include "main/MainWindow.h"
#include "main/MessageLogView.h"
#include "main/StatusLabel.h"
#include "session/SettingsFile.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>

namespace tg::ui {

namespace {
const QString kSettings = QStringLiteral("Settings");
const QString kDockKey = QStringLiteral("DockControlWindow");
} // namespace

void MainWindow::buildViewExtras()
{
    // A floating control window opened over this window keeps off the menu, the top row (the mode box
    // and the update button) and the drawing board, where strokes start.
    m_controlWindow->keepClear = [this] {
        ControlWindow::ClearAreas clear;
        const QWidget *topRow = m_chrome.empty() ? nullptr : m_chrome.front();
        const int bottom = topRow ? topRow->mapToGlobal(QPoint(0, topRow->height())).y() : geometry().top();
        clear.topRow = QRect(frameGeometry().topLeft(), QPoint(frameGeometry().right(), bottom));
        if (m_boardView && m_boardView->isVisible()) {
            const QRect shown = m_boardView->shownRect().toAlignedRect();
            if (!shown.isEmpty())
                clear.board = QRect(m_boardView->mapToGlobal(shown.topLeft()), shown.size());
        }
        return clear;
    };

    // The side panel the control window docks into (small screens): no title buttons, it is switched in
    // the View menu.
    m_controlDock = new QDockWidget(this);
    m_controlDock->setObjectName(QStringLiteral("ControlDock"));
    m_controlDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_controlDock->setAllowedAreas(Qt::RightDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_controlDock);
    m_controlDock->hide();
    // Out of the way of the full-screen viewer, and back after it only while the control window is in it.
    m_chrome.push_back(m_controlDock);
    connect(m_controlDock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && !controlWindowDocked())
            QMetaObject::invokeMethod(m_controlDock, &QWidget::hide, Qt::QueuedConnection);
    });

    QMenu *view = menuBar()->findChild<QMenu *>(QStringLiteral("View1"));
    if (!view)
        view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addSeparator();
    m_dockAction = view->addAction(QStringLiteral("&Dock control window"));
    m_dockAction->setObjectName(QStringLiteral("DockControlWindow1"));
    m_dockAction->setCheckable(true);
    connect(m_dockAction, &QAction::toggled, this, [this](bool docked) { setControlWindowDocked(docked); });
    QAction *messages = view->addAction(QStringLiteral("&Messages..."));
    messages->setObjectName(QStringLiteral("Messages1"));
    messages->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    addAction(messages); // kept while the full-screen viewer hides the menu bar
    m_messageLog = new MessageLogView(this, m_host,
                                      qobject_cast<StatusLabel *>(m_binder->widget(QStringLiteral("StatusPanel"))));
    connect(messages, &QAction::triggered, m_messageLog, &MessageLogView::showList);
}

void MainWindow::setControlWindowDocked(bool docked)
{
    if (m_dockAction && m_dockAction->isChecked() != docked)
        m_dockAction->setChecked(docked); // comes back here through toggled
    if (!m_controlWindow || m_controlWindow->isDocked() == docked)
        return;
    m_controlWindow->dockInto(docked ? m_controlDock : nullptr);
}

bool MainWindow::controlWindowDocked() const
{
    return m_controlWindow && m_controlWindow->isDocked();
}

void MainWindow::readViewSettings()
{
    if (m_settings)
        setControlWindowDocked(m_settings->readBool(kSettings, kDockKey, false));
}

void MainWindow::writeViewSettings()
{
    if (m_settings)
        m_settings->writeBool(kSettings, kDockKey, controlWindowDocked());
}

} // namespace tg::ui
