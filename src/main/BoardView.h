#pragma once

#include "geometry/DrawingBoard.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

namespace tg::ui {

/**
 * The drawing board on its tab: the board picture shown at its size, scaled down to fit and never
 * enlarged, centred; the mouse goes to the handlers in widget pixels. While a stroke is drawn the dots
 * the board reports are painted straight onto the shown picture, so a stroke keeps up with the pointer
 * without the whole board being converted for every move.
 */
class BoardView : public QWidget
{
    Q_OBJECT

public:
    explicit BoardView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    /// Where the picture starts inside the widget and the size it is shown at.
    QRectF shownRect() const;
    /// Paints dots given in board pixels (pen width p: an ellipse of radius p around each).
    void paintDots(const std::vector<geometry::BoardDot> &dots, int penWidth);

    std::function<void(QPointF position)> onPress;
    std::function<void(QPointF position)> onMove;
    std::function<void()> onRelease;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void rescale();

    QImage m_picture;
    QPixmap m_shown;
    bool m_pressed = false;
};

} // namespace tg::ui
