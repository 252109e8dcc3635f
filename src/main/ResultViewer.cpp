#include "main/ResultViewer.h"

#include <QMouseEvent>
#include <QPainter>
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
    return std::min(double(height()) / m_picture.height(), double(width()) / m_picture.width()) * 100;
}

void ResultViewer::setZoom(double percent)
{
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
    return QPoint(std::clamp(offset.x(), 0, std::max(0, s.width() - width())),
                  std::clamp(offset.y(), 0, std::max(0, s.height() - height())));
}

void ResultViewer::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QSize s = scaledSize();
    // A picture smaller than the view sits in its middle; a larger one scrolls.
    const int x = s.width() < width() ? (width() - s.width()) / 2 : -m_offset.x();
    const int y = s.height() < height() ? (height() - s.height()) / 2 : -m_offset.y();
    painter.drawImage(QRect(QPoint(x, y), s), m_picture);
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
    setScrollOffset(m_pressOffset + m_pressPosition - p);
}

void ResultViewer::mouseReleaseEvent(QMouseEvent *)
{
    m_panning = false;
}

void ResultViewer::resizeEvent(QResizeEvent *)
{
    m_offset = clampOffset(m_offset);
}

} // namespace tg::ui
