#pragma once

#include <QScrollBar>
#include <QWidget>
#include <functional>

class QMimeData;

namespace tg::ui {

/// The local files a drag carries, in order.
QStringList droppedFiles(const QMimeData *data);

/**
 * A row of thumbnails of the pictures in a folder, scrolled by its own
 * scroll bar: the bar's position is the strip's horizontal offset in pixels.
 * Clicking a thumbnail hands its file to the chooser.
 */
class ThumbnailStrip : public QWidget
{
    Q_OBJECT

public:
    ThumbnailStrip(const QString &name, int thumbnailSize, QScrollBar *scrollBar, QWidget *parent);

    /// Reads the folder again and sets the scroll bar's range from the contents.
    void refresh(const QString &folder);
    int contentsWidth() const;
    int offset() const { return m_offset; }
    QStringList files() const { return m_files; }

    std::function<void(const QString &file)> onChoose;
    /// Picture files dropped on the strip (local files only).
    std::function<void(const QStringList &files)> onDropFiles;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    int m_size;
    int m_offset = 0;
    QScrollBar *m_scrollBar;
    QStringList m_files;
    QList<QImage> m_thumbnails;
};

} // namespace tg::ui
