/*
 * Shows the board picture scaled down to fit the widget and centred, and keeps the scaled copy as
 * a cached pixmap. Left-button strokes go to the onPress, onMove and onRelease handlers in widget
 * coordinates. setPicture and every resize rebuild the cache from m_picture, while paintDots draws
 * stroke dots into the cache only, so they last until the next rebuild.
 */
#include "main/BoardView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tg::ui {

BoardView::BoardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DrawImage"));
    setMinimumSize(200, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
    setToolTip(QStringLiteral("Draw with the mouse held down; every enclosed region becomes a cell."));
}

void BoardView::setPicture(const QImage &picture)
{
    m_picture = picture;
    rescale();
    update();
}

QRectF BoardView::shownRect() const
{
    if (m_picture.isNull())
        return {};
    // The scale never drops below 1, so the picture is never enlarged. An 800x600 picture in a
    // 400x400 widget gives s = max(1, 2, 1.5) = 2, shown at 400x300 from (0, 50).
    const double s = std::max({1.0, double(m_picture.width()) / std::max(1, width()),
                               double(m_picture.height()) / std::max(1, height())});
    const QSizeF shown(m_picture.width() / s, m_picture.height() / s);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void BoardView::rescale()
{
    const QRectF shown = shownRect();
    if (m_picture.isNull() || shown.isEmpty()) {
        m_shown = QPixmap();
        return;
    }
    m_shown = QPixmap::fromImage(m_picture.scaled(shown.size().toSize(), Qt::IgnoreAspectRatio,
                                                  Qt::SmoothTransformation));
}

void BoardView::paintDots(const std::vector<geometry::BoardDot> &dots, int penWidth)
{
    if (m_shown.isNull() || dots.empty())
        return;
    const QRectF shown = shownRect();
    // s turns board pixels into shown pixels, so a pen width of 4 at s = 2 draws circles of radius
    // 2.
    const double s = m_picture.width() / std::max(1.0, shown.width());
    const double r = penWidth / s;
    QPainter painter(&m_shown);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF touched;
    for (const geometry::BoardDot &dot : dots) {
        const QPointF centre(dot.point.x() / s, dot.point.y() / s);
        painter.setPen(QPen(QColor(dot.colour.r, dot.colour.g, dot.colour.b), 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, r, r);
        // Two extra pixels each way cover the pen and the antialiasing. Only the union of these
        // rectangles, moved into widget coordinates, is repainted.
        touched |= QRectF(centre - QPointF(r + 2, r + 2), QSizeF(2 * r + 4, 2 * r + 4));
    }
    update(touched.translated(shown.topLeft()).toAlignedRect());
}

void BoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    if (!m_shown.isNull())
        painter.drawPixmap(shownRect().topLeft(), m_shown);
}

void BoardView::resizeEvent(QResizeEvent *)
{
    rescale();
}

void BoardView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_picture.isNull())
        return;
    // Movement reaches onMove only between an accepted press and its release.
    m_pressed = true;
    if (onPress)
        onPress(event->position());
}

void BoardView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed && onMove)
        onMove(event->position());
}

void BoardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (onRelease)
        onRelease();
}

} // namespace tg::ui
