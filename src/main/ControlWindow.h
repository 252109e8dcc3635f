#pragma once

#include <QDialog>
#include <QPoint>
#include <optional>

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
    /// Shows a page; a window that is not open yet opens at its place, or beside the main window.
    void showPage(int index, const QString &caption);
    int shownPage() const;
    /// Where the window opens next (its outer top-left corner); it is kept on the screens when it opens.
    void setPlace(const QPoint &place) { m_place = place; }
    /// Where the window is, or was when it was last open; nullopt when it has no place yet.
    std::optional<QPoint> place() const;

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeBesideMainWindow();

    QStackedWidget *m_pages;
    std::optional<QPoint> m_place;
};

} // namespace tg::ui
