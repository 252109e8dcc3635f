#include "main/ControlWindow.h"

#include "persistence/WindowPlacement.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tg::ui {

namespace {

// Our own moves of the window, told apart from the user's.
class OwnMove
{
public:
    explicit OwnMove(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~OwnMove() { m_flag = m_was; }
    OwnMove(const OwnMove &) = delete;
    OwnMove &operator=(const OwnMove &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

} // namespace

ControlWindow::ControlWindow(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ControlWindow"));
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
}

void ControlWindow::addPage(QWidget *page)
{
    // Each panel scrolls on its own when the screen is too small for it, and paints its whole area,
    // so nothing of the panel shown before stays visible.
    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);
    page->setAutoFillBackground(true);
    scroll->setWidget(page);
    m_pages->addWidget(scroll);
    // A panel whose content changes (controls shown or hidden) asks for a new layout.
    page->installEventFilter(this);
}

bool ControlWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && isVisible() && watched == page(shownPage()))
        QTimer::singleShot(0, this, &ControlWindow::growToPanel);
    return QDialog::eventFilter(watched, event);
}

void ControlWindow::growToPanel()
{
    if (!isVisible() || m_dock)
        return;
    // As tall as the panel asks (no empty space below a shorter one), never narrower than the user made
    // it; the top stays where it is, so the controls do not jump under the pointer.
    const QSize panel = panelSize(shownPage());
    const QSize fitted(std::max(width(), panel.width()), panel.height());
    if (fitted == size())
        return;
    resize(fitted);
    keepInside();
}

QSize ControlWindow::outerMargins() const
{
    // Before the window manager has framed the window its frame is not known; room is kept for a title
    // bar and borders, so the whole window lands inside the screen.
    const QSize margins = frameGeometry().size() - geometry().size();
    return margins.width() > 0 || margins.height() > 0 ? margins : QSize(8, 32);
}

void ControlWindow::keepInside()
{
    // Moved as little as needed to keep the whole window inside the screen's free area, never over the
    // main window's menu and top row (the mode box and the update button); what does not fit then
    // scrolls.
    const OwnMove own(m_movingOurselves);
    const bool ours = m_ownPlace && *m_ownPlace == pos();
    const QRect area = availableArea();
    const QSize outer = size() + outerMargins();
    const int x = std::clamp(this->x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    move(x, y());
    const int highest = highestTop();
    move(x, std::clamp(y(), highest, std::max(highest, area.bottom() + 1 - outer.height())));
    fitBelow(y());
    if (ours)
        m_ownPlace = pos();
}

int ControlWindow::highestTop() const
{
    const QRect area = availableArea();
    const QWidget *main = parentWidget();
    if (!keepClear || !main)
        return area.top();
    // Over the main window it stays below the top row; beside it, it may go up to the screen's top.
    const QRect clear = keepClear().topRow;
    const int outerWidth = width() + outerMargins().width();
    const bool over = x() < clear.right() && x() + outerWidth > clear.left();
    return over ? std::max(area.top(), clear.bottom() + 8) : area.top();
}

void ControlWindow::fitBelow(int top)
{
    // The window ends at the bottom of the free area; a panel taller than that scrolls.
    const QRect area = availableArea();
    const QSize margins = outerMargins();
    const int room = area.bottom() + 1 - top - margins.height();
    if (room >= 150 && height() > room) {
        // Wide enough for the panel and the scroll bar it now needs; asking again changes nothing.
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        const int wanted =
            std::min(naturalPanelSize(shownPage()).width() + scrollBar, area.width() - margins.width());
        resize(std::max(width(), wanted), room);
        // Wider now: kept inside the free area on the right.
        const int outerWidth = width() + margins.width();
        if (x() + outerWidth > area.right() + 1)
            move(std::max(area.left(), area.right() + 1 - outerWidth), y());
    }
}

QWidget *ControlWindow::page(int index) const
{
    auto *scroll = qobject_cast<QScrollArea *>(m_pages->widget(index));
    return scroll ? scroll->widget() : nullptr;
}

QRect ControlWindow::availableArea() const
{
    const QWidget *main = parentWidget();
    const QScreen *screen = main ? main->screen() : this->screen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QSize ControlWindow::naturalPanelSize(int index) const
{
    QWidget *shown = page(index);
    if (!shown)
        return QSize(280, 200);
    const QMargins m = layout()->contentsMargins();
    const QSize wanted = shown->sizeHint().expandedTo(shown->minimumSizeHint()) +
                         QSize(m.left() + m.right(), m.top() + m.bottom());
    return wanted.expandedTo(QSize(280, 200));
}

QSize ControlWindow::panelSize(int index) const
{
    if (!page(index))
        return QSize(280, 200);
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize wanted = naturalPanelSize(index);
    // Inside the screen's free area, title bar and frame included; a panel taller than that scrolls, so
    // it gets room for its scroll bar.
    const QRect area = availableArea();
    const QSize room = area.size() - outerMargins();
    if (wanted.height() > room.height())
        wanted.rwidth() += scrollBar;
    return wanted.boundedTo(room);
}

void ControlWindow::showPage(int index, const QString &caption)
{
    m_pages->setCurrentIndex(index);
    // Captions of group boxes carry blanks for the box's frame; a title does not.
    setWindowTitle(caption.trimmed());
    if (m_dock) {
        // A side panel: as wide as the widest panel shown so far (so the board does not jump), as tall as
        // the main window gives it; what does not fit scrolls.
        const int wanted = naturalPanelSize(index).width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (wanted > m_dockedWidth) {
            m_dockedWidth = wanted;
            updateGeometry();
        }
        m_dock->show();
        show();
        return;
    }
    resize(panelSize(index));
    // The layout's minimum applies now, so the place is found for the size shown.
    layout()->activate();
    if (!isVisible()) {
        QList<QRect> areas;
        for (const QScreen *screen : QGuiApplication::screens())
            areas.append(screen->availableGeometry());
        // The place kept is the frame's top-left corner: the whole frame, title bar included, must come
        // back inside the screen, not only the window inside it.
        const QSize margins = outerMargins();
        const std::optional<QRect> kept =
            m_place ? persistence::keepOnScreens(QRect(*m_place, size() + margins), areas) : std::nullopt;
        if (kept) {
            const OwnMove own(m_movingOurselves);
            move(kept->topLeft());
            m_ownPlace.reset(); // the user's place
            if (kept->size() != size() + margins)
                resize(kept->size() - margins);
        } else {
            placeBesideMainWindow();
        }
    } else if (coversTheBoard()) {
        // The board came into view under a window we placed: it moves off it.
        placeBesideMainWindow();
    } else {
        keepInside();
    }
    show();
    raise();
    update();
}

void ControlWindow::placeBesideMainWindow()
{
    const QWidget *main = parentWidget();
    if (!main)
        return;
    const OwnMove own(m_movingOurselves);
    // Beside the main window where the screen has room (right, else left), so the result stays in view;
    // always inside the screen's free area with the title bar reachable.
    const QRect area = availableArea();
    const QRect frame = main->frameGeometry();
    const int outerWidth = width() + outerMargins().width();
    const int outerHeight = height() + outerMargins().height();
    int x = frame.right() + 8;
    int top = frame.top();
    if (x + outerWidth > area.right() + 1)
        x = frame.left() - outerWidth - 8;
    if (x < area.left()) {
        // No room on either side: over the main window below the menu, the mode box and the update
        // button, which stay usable, and off the drawing board where strokes start: at the screen's right
        // or left, or right beside the board; where each covers some of the board, the one that covers
        // least.
        x = area.right() + 1 - outerWidth;
        if (keepClear) {
            const ClearAreas clear = keepClear();
            top = std::max(area.top(), clear.topRow.bottom() + 8);
            if (!clear.board.isEmpty()) {
                const int height = std::min(outerHeight, area.bottom() + 1 - top);
                qint64 least = -1;
                for (const int candidate : {area.right() + 1 - outerWidth, area.left(),
                                            clear.board.right() + 9, clear.board.left() - 8 - outerWidth}) {
                    const int at = std::clamp(candidate, area.left(),
                                              std::max(area.left(), area.right() + 1 - outerWidth));
                    const qint64 covered = overlap(QRect(at, top, outerWidth, height), clear.board);
                    if (least < 0 || covered < least) {
                        least = covered;
                        x = at;
                    }
                }
            }
        }
    }
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - outerWidth));
    move(x, area.top());
    // Over the main window, never above its top row: shorter, with a scroll bar, if need be.
    const int highest = highestTop();
    const int y = std::clamp(top, highest, std::max(highest, area.bottom() + 1 - outerHeight));
    move(x, y);
    fitBelow(y);
    m_ownPlace = pos();
}

bool ControlWindow::coversTheBoard() const
{
    if (!m_ownPlace || *m_ownPlace != pos() || !keepClear)
        return false;
    const QRect board = keepClear().board;
    return !board.isEmpty() && QRect(pos(), size() + outerMargins()).intersects(board);
}

void ControlWindow::moveEvent(QMoveEvent *event)
{
    // Moved by the user (or the window manager for them): the place is theirs from now on.
    if (!m_movingOurselves && m_ownPlace && *m_ownPlace != pos())
        m_ownPlace.reset();
    QDialog::moveEvent(event);
}

void ControlWindow::reject()
{
    // Esc in a docked panel leaves it where it is; the floating window closes as a dialog does.
    if (!m_dock)
        QDialog::reject();
}

QSize ControlWindow::sizeHint() const
{
    // Docked, the side panel asks for the width of the panels shown, not of the widest of all.
    if (m_dock)
        return {m_dockedWidth, naturalPanelSize(shownPage()).height()};
    return QDialog::sizeHint();
}

void ControlWindow::dockInto(QWidget *dock)
{
    if (dock == m_dock)
        return;
    const bool shown = isVisible();
    const int index = shownPage();
    const QString title = windowTitle();
    if (dock) {
        if (shown && !m_dock)
            m_place = pos(); // where it floats again
        hide();
        setSizeGripEnabled(false);
        setParent(dock, Qt::Widget);
        dock->layout()->addWidget(this);
        m_dock = dock;
        m_dockedWidth = 0;
        if (shown)
            showPage(index, title);
        else
            hide();
        return;
    }
    QWidget *old = m_dock;
    m_dock = nullptr;
    old->layout()->removeWidget(this);
    old->hide();
    setParent(old->window(), Qt::Tool);
    setSizeGripEnabled(true);
    if (shown)
        showPage(index, title);
}

std::optional<QPoint> ControlWindow::place() const
{
    return isVisible() && !m_dock ? std::optional<QPoint>(pos()) : m_place;
}

void ControlWindow::hideEvent(QHideEvent *event)
{
    // Opened again, it comes back where the user left it (docked, it has no place of its own).
    if (!m_dock && isWindow())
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
