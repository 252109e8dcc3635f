#pragma once

#include "session/MessageLog.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QTreeWidget;
class QWidget;

namespace tg::ui {

class StatusLabel;
class WindowHost;

/**
 * Keeps what the main window tells the user in a session::MessageLog and
 * shows it as a list (View > Messages): every status text the status panel
 * shows, every message the host sends (shown as a box, or only recorded in
 * quiet mode) and every box shown over the window that asks something.
 */
class MessageLogView : public QObject
{
    Q_OBJECT

public:
    MessageLogView(QWidget *window, WindowHost *host, StatusLabel *status);

    const session::MessageLog &log() const { return m_log; }
    /// Opens the list (newest first, with the time), or brings it to the front.
    void showList();
    /// The list's window once it has been opened.
    QDialog *listWindow() const { return m_dialog; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList();
    /// From any thread: the list, when open, shows the new entry once the window's thread gets to it.
    void added();

    QPointer<QWidget> m_window;
    session::MessageLog m_log;
    QPointer<QDialog> m_dialog;
    QTreeWidget *m_list = nullptr;
};

} // namespace tg::ui
