/*
 * Collects what a main window tells the user into m_log from three sources: status texts through
 * the StatusLabel callback, host messages through a direct connection that may run on any thread,
 * and question boxes caught by an application-wide event filter. Each entry that m_log.add accepts
 * calls added(), which queues a refresh. showList builds the dialog on first use, and fillList
 * rebuilds its rows from the log, newest first.
 */
#include "main/MessageLogView.h"

#include "main/StatusLabel.h"
#include "main/WindowHost.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tg::ui {

namespace {

session::LoggedKind kindOf(int type)
{
    // Warning and Error keep their kind and Confirmation becomes Question; Information and any int
    // outside the enum fall through to Information.
    switch (session::MessageType(type)) {
    case session::MessageType::Warning:
        return session::LoggedKind::Warning;
    case session::MessageType::Error:
        return session::LoggedKind::Error;
    case session::MessageType::Confirmation:
        return session::LoggedKind::Question;
    case session::MessageType::Information:
        break;
    }
    return session::LoggedKind::Information;
}

bool isInside(const QWidget *widget, const QWidget *window)
{
    // Walks up the parent chain, so the window itself and any widget under it count; a null window
    // never matches.
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == window)
            return true;
    return false;
}

} // namespace

MessageLogView::MessageLogView(QWidget *window, WindowHost *host, StatusLabel *status)
    : QObject(window), m_window(window)
{
    // Assigning replaces any callback the label already had.
    if (status)
        status->onTextShown = [this](const QString &text) {
            if (m_log.add(session::LoggedKind::Status, text))
                added();
        };
    // Kept when sent, on the sender's thread: the box the host shows may stay open a while, and the list
    // keeps the time the message came.
    if (host)
        connect(
            host, &WindowHost::messageReady, this,
            [this](int type, const QString &text) {
                if (m_log.add(kindOf(type), text))
                    added();
            },
            Qt::DirectConnection);
    // The host's messages have one button; a box with more asks the user something, whoever shows it.
    qApp->installEventFilter(this);
}

bool MessageLogView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        auto *box = qobject_cast<QMessageBox *>(watched);
        // Boxes over other windows, or shown after m_window is gone, are not logged.
        if (box && box->buttons().size() > 1 && isInside(box, m_window) &&
            m_log.add(session::LoggedKind::Question, box->text()))
            added();
    }
    return QObject::eventFilter(watched, event);
}

void MessageLogView::added()
{
    // Queued so the widget work runs on this object's thread whatever thread add ran on; a closed
    // or unopened list is skipped and filled by showList instead.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_dialog && m_dialog->isVisible())
                fillList();
        },
        Qt::QueuedConnection);
}

void MessageLogView::showList()
{
    if (!m_dialog) {
        // Built once: closing only hides it, so later calls reuse it.
        m_dialog = new QDialog(m_window);
        m_dialog->setObjectName(QStringLiteral("MessagesDialog"));
        m_dialog->setWindowTitle(QStringLiteral("Messages"));
        auto *layout = new QVBoxLayout(m_dialog);
        m_list = new QTreeWidget(m_dialog);
        m_list->setObjectName(QStringLiteral("MessageList"));
        m_list->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Kind"), QStringLiteral("Message")});
        m_list->setRootIsDecorated(false);
        m_list->setUniformRowHeights(true);
        m_list->setTextElideMode(Qt::ElideRight);
        m_list->header()->setStretchLastSection(true);
        layout->addWidget(m_list);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_dialog);
        connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::close);
        layout->addWidget(buttons);
        // Wide enough for a status text, inside the screen however small.
        QSize size(680, 340);
        if (const QScreen *screen = m_window ? m_window->screen() : nullptr)
            size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
        m_dialog->resize(size);
    }
    fillList();
    m_dialog->show(); // the window stays usable beside it
    m_dialog->raise();
    m_dialog->activateWindow();
}

void MessageLogView::fillList()
{
    if (!m_list)
        return;
    m_list->clear();
    // Clears and re-adds every entry, so each refresh costs the whole log.
    for (const session::LoggedMessage &m : m_log.newestFirst()) {
        auto *item = new QTreeWidgetItem(
            m_list, {m.time.toString(QStringLiteral("HH:mm:ss")), session::kindName(m.kind), m.text});
        // The stretched message column elides on the right; the tooltip keeps the whole text.
        item->setToolTip(2, m.text);
    }
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
}

} // namespace tg::ui
