#include "main/ControlWindow.h"

#include "persistence/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tg::ui {

ControlWindow::ControlWindow(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ControlWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
}

void ControlWindow::addPage(QWidget *page)
{
    m_pages->addWidget(page);
}

void ControlWindow::showPage(int index, const QString &caption)
{
    m_pages->setCurrentIndex(index);
    setWindowTitle(caption);
    if (QWidget *page = m_pages->currentWidget())
        resize(page->sizeHint().expandedTo(QSize(280, 200)));
    // The layout's minimum (the largest page's) applies now, so the place is found for the size shown.
    layout()->activate();
    if (!isVisible()) {
        QList<QRect> areas;
        for (const QScreen *screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        const std::optional<QRect> kept =
            m_place ? persistence::keepOnScreens(QRect(*m_place, size()), areas) : std::nullopt;
        if (kept)
            move(kept->topLeft());
        else
            placeBesideMainWindow();
    }
    show();
    raise();
}

void ControlWindow::placeBesideMainWindow()
{
    // Beside the main window where the screen has room, so the result stays in view.
    const QWidget *main = parentWidget();
    const QScreen *screen = main ? main->screen() : nullptr;
    if (!main || !screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = main->frameGeometry();
    int x = frame.right() + 8;
    if (x + width() > area.right())
        x = std::max(area.left(), frame.left() - width() - 8);
    move(x, std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - height())));
}

std::optional<QPoint> ControlWindow::place() const
{
    return isVisible() ? std::optional<QPoint>(pos()) : m_place;
}

void ControlWindow::hideEvent(QHideEvent *event)
{
    // Opened again, it comes back where the user left it.
    m_place = pos();
    QDialog::hideEvent(event);
}

int ControlWindow::shownPage() const
{
    return m_pages->currentIndex();
}

void ControlWindow::closeEvent(QCloseEvent *event)
{
    emit closedByUser();
    QDialog::closeEvent(event);
}

} // namespace tg::ui
