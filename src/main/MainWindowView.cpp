#include "main/BoardView.h"
#include "main/ControlWindow.h"
#include "main/MainWindow.h"
#include "main/MessageLogView.h"
#include "main/StatusLabel.h"
#include "session/SettingsFile.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace tg::ui {

namespace {
const QString kSettings = QStringLiteral("Settings");
const QString kDockKey = QStringLiteral("DockControlWindow");

// The box layout below `top` that holds `w` directly.
QBoxLayout *rowHolding(QLayout *top, QWidget *w)
{
    if (!top)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(top); box && box->indexOf(w) >= 0)
        return box;
    for (int k = 0; k < top->count(); ++k)
        if (QBoxLayout *found = rowHolding(top->itemAt(k)->layout(), w))
            return found;
    return nullptr;
}

// The full-screen viewer hides the window's chrome and shows it all again after; the side panel comes back
// only while the control window is docked in it.
class DockedPanelAfterFullScreen : public QObject
{
public:
    DockedPanelAfterFullScreen(QWidget *window, QWidget *panel, std::function<bool()> docked)
        : QObject(window), m_panel(panel), m_docked(std::move(docked))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && !static_cast<QWidget *>(watched)->isFullScreen())
            m_panel->setVisible(m_docked());
        return false;
    }

private:
    QWidget *m_panel;
    std::function<bool()> m_docked;
};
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

    // The side panel the control window docks into (small screens), right of the viewer and the board,
    // below the top row, which keeps the whole width for the mode box, the panel buttons and the update
    // button. Its title is the control window's.
    m_controlDock = new QWidget(centralWidget());
    m_controlDock->setObjectName(QStringLiteral("ControlDock"));
    auto *dockLayout = new QVBoxLayout(m_controlDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dockLayout->setSpacing(2);
    auto *title = new QLabel(m_controlDock);
    title->setObjectName(QStringLiteral("ControlDockTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    dockLayout->addWidget(title);
    connect(m_controlWindow, &QWidget::windowTitleChanged, title, &QLabel::setText);
    if (QBoxLayout *row = rowHolding(centralWidget()->layout(), m_pages))
        row->insertWidget(row->indexOf(m_pages) + 1, m_controlDock);
    m_controlDock->hide();
    // Out of the way of the full-screen viewer, and back after it only while the control window is in it.
    m_chrome.push_back(m_controlDock);
    new DockedPanelAfterFullScreen(this, m_controlDock, [this] { return controlWindowDocked(); });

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
    m_messageLog = new MessageLogView(
        this, m_host, qobject_cast<StatusLabel *>(m_binder->widget(QStringLiteral("StatusPanel"))));
    connect(messages, &QAction::triggered, m_messageLog, &MessageLogView::showList);
}

void MainWindow::setControlWindowDocked(bool docked)
{
    if (m_dockAction && m_dockAction->isChecked() != docked)
        m_dockAction->setChecked(docked); // comes back here through toggled
    if (!m_controlWindow || m_controlWindow->isDocked() == docked)
        return;
    const bool shown = m_controlWindow->isVisible();
    m_controlWindow->dockInto(docked ? m_controlDock : nullptr);
    // The board keeps its room where the screen has more: the window widens by the side panel, as far as
    // the screen allows.
    if (docked && shown && isVisible() && !isMaximized() && !isFullScreen() && screen()) {
        const QRect area = screen()->availableGeometry();
        const int frame = frameGeometry().width() - width();
        const int wider =
            std::min(width() + m_controlDock->sizeHint().width(), area.width() - std::max(frame, 8));
        if (wider > width()) {
            resize(wider, height());
            move(std::clamp(x(), area.left(), area.right() + 1 - wider - std::max(frame, 8)), y());
        }
    }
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
