#pragma once

#include <QDialog>

class QStackedWidget;

namespace tg::ui {

/// The floating tool window that shows one control panel at a time.
class ControlWindow : public QDialog
{
    Q_OBJECT

public:
    explicit ControlWindow(QWidget *parent);

    /// Adds a page; pages are shown by their index (0 pattern, 1 settings, 2 video, 3 text source, 4
    /// pendulum).
    void addPage(QWidget *page);
    void showPage(int index, const QString &caption);
    int shownPage() const;

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QStackedWidget *m_pages;
};

} // namespace tg::ui
