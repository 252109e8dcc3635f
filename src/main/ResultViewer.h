#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

namespace tg::ui {

/**
 * The result view: shows one picture at a zoom percentage with smooth
 * (bicubic-quality) scaling, and pans it with the mouse: while a button is
 * held, the picture follows the pointer.
 */
class ResultViewer : public QWidget
{
    Q_OBJECT

public:
    explicit ResultViewer(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

    /// The zoom at which the whole picture fits the view; 0 for an empty picture or view.
    double fitPercentage() const;
    void setZoom(double percent);
    double zoom() const { return m_zoom; }

    QPoint scrollOffset() const { return m_offset; }
    void setScrollOffset(QPoint offset);
    /// Zooms so that the picture point under anchor (a point of the view) stays there.
    void zoomAbout(double percent, QPointF anchor);

    static constexpr double kMinimumZoom = 2;
    static constexpr double kMaximumZoom = 3200;

signals:
    /// The user zoomed with the wheel (Ctrl held).
    void zoomedByUser(double percent);
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QSize scaledSize() const;
    QPointF pictureOrigin() const;
    QPoint clampOffset(QPoint offset) const;

    QImage m_picture;
    double m_zoom = 100;
    QPoint m_offset;
    bool m_panning = false;
    QPoint m_pressPosition;
    QPoint m_pressOffset;
};

} // namespace tg::ui
