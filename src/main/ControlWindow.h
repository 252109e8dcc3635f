#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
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
    /// Shows page index sized to its panel (inside the screen; a taller panel scrolls), opening the window
    /// beside the main window when it was closed.
    void showPage(int index, const QString &caption);
    int shownPage() const;
    /// The panel of page index, as added.
    QWidget *page(int index) const;
    /// The size the window takes for page index.
    QSize panelSize(int index) const;
    /// Where the window opens next (its outer top-left corner); it is kept on the screens when it opens.
    void setPlace(const QPoint &place) { m_place = place; }
    /// Where the window is, or was when it was last open; nullopt when it has no place yet.
    std::optional<QPoint> place() const;

    /// Docked: the window goes into host (a side panel of the main window with a layout) and shows its
    /// panels there, as wide as the widest panel shown so far; nullptr floats it again (where it was
    /// before it docked).
    void dockInto(QWidget *host);
    bool isDocked() const { return m_dock != nullptr; }

    /// The parts of the main window (in screen coordinates) the control window must not cover when it
    /// cannot open beside it: the menu and the row of the mode box and the update button, and the drawing
    /// board where strokes start (empty while the board is not shown).
    struct ClearAreas
    {
        QRect topRow;
        QRect board;
    };
    std::function<ClearAreas()> keepClear;
    QSize sizeHint() const override;

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect availableArea() const;
    /// The size the shown panel asks for, before the screen limits it.
    QSize naturalPanelSize(int index) const;
    /// The highest the window's top may go: below the main window's top row when over it.
    int highestTop() const;
    /// Shortens the window to end at the bottom of the free area when its top is at `top`.
    void fitBelow(int top);
    void placeBesideMainWindow();
    /// The window manager's frame around the window (an estimate until the window has been framed).
    QSize outerMargins() const;
    /// Moves the open window as little as needed to lie inside the free area and below the main
    /// window's top row, shortening it (to scroll) where it is still too tall.
    void keepInside();
    /// Grows the open window when its panel needs more room (another geometry brings more sliders);
    /// it never shrinks below the size the user gave it, and stays inside the screen.
    void growToPanel();

    /// Moves the window itself (not the user): a later move to elsewhere is the user's.
    void moveOurselves(const QPoint &to);
    /// The main window's drawing board is shown and the window, placed by us, covers it.
    bool coversTheBoard() const;

    QStackedWidget *m_pages;
    std::optional<QPoint> m_place;
    QWidget *m_dock = nullptr;
    /// Docked: the width the side panel asks for; it only grows, so the board does not jump.
    int m_dockedWidth = 0;
    /// Where we last put the window; while it is there, it may be placed again to clear the board.
    std::optional<QPoint> m_ownPlace;
    bool m_movingOurselves = false;
};

} // namespace tg::ui
