/*
 * Shows one picture at a zoom percentage and a scroll offset. scaledSize gives the drawn size,
 * clampOffset keeps the offset between zero and the scaled size less the view, and pictureOrigin
 * centres a smaller picture or applies the offset to a larger one; every setter reclamps and
 * repaints. The wheel zooms or scrolls, and a held button pans.
 */
#include "main/ResultViewer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace tg::ui {

ResultViewer::ResultViewer(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Viewer"));
    setCursor(Qt::SizeAllCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setMinimumSize(100, 100);
}

void ResultViewer::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_offset = clampOffset(m_offset);
    update();
}

double ResultViewer::fitPercentage() const
{
    if (m_picture.isNull() || m_picture.width() == 0 || m_picture.height() == 0 || width() == 0 ||
        height() == 0)
        return 0;
    // A 2000x1000 picture in an 800x600 view gives min(0.6, 0.4) * 100 = 40; kMinimumZoom is not
    // applied here.
    return std::min(double(height()) / m_picture.height(), double(width()) / m_picture.width()) * 100;
}

void ResultViewer::setZoom(double percent)
{
    // Zero or less is ignored; other values are kept without the clamp to kMinimumZoom and
    // kMaximumZoom that zoomAbout applies.
    if (percent <= 0)
        return;
    m_zoom = percent;
    m_offset = clampOffset(m_offset);
    update();
}

void ResultViewer::setScrollOffset(QPoint offset)
{
    m_offset = clampOffset(offset);
    update();
}

QSize ResultViewer::scaledSize() const
{
    return QSize(int(std::lround(m_picture.width() * m_zoom / 100)),
                 int(std::lround(m_picture.height() * m_zoom / 100)));
}

QPoint ResultViewer::clampOffset(QPoint offset) const
{
    const QSize s = scaledSize();
    // A scaled width of 2000 in an 800 wide view allows x from 0 to 1200; a picture narrower than
    // the view allows only 0.
    return QPoint(std::clamp(offset.x(), 0, std::max(0, s.width() - width())),
                  std::clamp(offset.y(), 0, std::max(0, s.height() - height())));
}

QPointF ResultViewer::pictureOrigin() const
{
    // A picture smaller than the view sits in its middle; a larger one scrolls.
    const QSize s = scaledSize();
    return QPointF(s.width() < width() ? (width() - s.width()) / 2 : -m_offset.x(),
                   s.height() < height() ? (height() - s.height()) / 2 : -m_offset.y());
}

void ResultViewer::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(pictureOrigin().toPoint(), scaledSize()), m_picture);
}

void ResultViewer::zoomAbout(double percent, QPointF anchor)
{
    percent = std::clamp(percent, kMinimumZoom, kMaximumZoom);
    if (m_picture.isNull()) {
        setZoom(percent);
        return;
    }
    // The picture point under the anchor, in picture pixels, before and after.
    const QPointF point = (anchor - pictureOrigin()) * (100.0 / m_zoom);
    m_zoom = percent;
    const QPointF wanted = point * (m_zoom / 100.0) - anchor;
    m_offset = clampOffset(QPoint(int(std::lround(wanted.x())), int(std::lround(wanted.y()))));
    update();
}

void ResultViewer::wheelEvent(QWheelEvent *event)
{
    const QPoint steps = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl and the wheel zoom about the pointer, a quarter per notch.
        const double factor = std::pow(1.25, steps.y() / 120.0);
        zoomAbout(m_zoom * factor, event->position());
        emit zoomedByUser(m_zoom);
    } else {
        // The wheel alone scrolls; with Shift, or a sideways wheel, it scrolls across.
        QPoint delta = event->modifiers() & Qt::ShiftModifier ? QPoint(steps.y(), 0) : steps;
        // Halved, and subtracted so turning the wheel up moves toward the top or left.
        setScrollOffset(m_offset - delta / 2);
    }
    event->accept();
}

void ResultViewer::mousePressEvent(QMouseEvent *event)
{
    m_panning = true;
    m_pressPosition = event->position().toPoint();
    m_pressOffset = m_offset;
}

void ResultViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_panning)
        return;
    const QPoint p = event->position().toPoint();
    // Dragging 30 pixels to the right lowers the offset by 30, so the picture moves with the
    // pointer.
    setScrollOffset(m_pressOffset + m_pressPosition - p);
}

void ResultViewer::mouseReleaseEvent(QMouseEvent *)
{
    m_panning = false;
}

void ResultViewer::resizeEvent(QResizeEvent *)
{
    // A new view size changes the range the offset may take.
    m_offset = clampOffset(m_offset);
    emit resized();
}

} // namespace tg::ui
