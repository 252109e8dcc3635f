#include "main/ControlWindow.h"

#include <QCloseEvent>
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
    if (!isVisible()) {
        // Beside the main window where the screen has room, so the result stays in view.
        const QWidget *main = parentWidget();
        const QScreen *screen = main ? main->screen() : nullptr;
        if (main && screen) {
            const QRect area = screen->availableGeometry();
            const QRect frame = main->frameGeometry();
            int x = frame.right() + 8;
            if (x + width() > area.right())
                x = std::max(area.left(), frame.left() - width() - 8);
            move(x, std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - height())));
        }
    }
    show();
    raise();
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
