/*
 * Shows scaled copies of the pictures in a folder in one horizontal row, shifted left by the value
 * of an external scroll bar, and reports clicks and file drops through the onChoose and
 * onDropFiles callbacks. refresh fills m_files and m_thumbnails together, so index k of each names
 * the same picture, then sets the bar's range. Painting and hit testing share one slot geometry:
 * slot k starts at kGap + k * (m_size + kGap) - m_offset and is m_size pixels wide. Drags are
 * accepted only when a drop callback is set and the drag carries at least one local file.
 */
#include "main/ThumbnailStrip.h"

#include "raster/PictureFile.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace tg::ui {

// Only URLs that are local files are kept; null data, a drag without URLs or one with only remote
// URLs gives an empty list.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

void ThumbnailStrip::dragEnterEvent(QDragEnterEvent *event)
{
    // Without accepting here, the drag is refused and no drop is delivered, so both a handler and
    // a local file are required.
    if (onDropFiles && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ThumbnailStrip::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty() || !onDropFiles)
        return;
    event->acceptProposedAction();
    onDropFiles(files);
}

namespace {
constexpr int kGap = 4;
}

ThumbnailStrip::ThumbnailStrip(const QString &name, int thumbnailSize, QScrollBar *scrollBar, QWidget *parent)
    : QWidget(parent), m_size(thumbnailSize), m_scrollBar(scrollBar)
{
    setObjectName(name);
    // One thumbnail plus a gap above and below, e.g. a size of 64 gives a fixed height of 72.
    setFixedHeight(thumbnailSize + 2 * kGap);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // The bar's value is used directly as the pixel offset that painting subtracts and hit testing
    // adds.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        m_offset = value;
        update();
    });
}

void ThumbnailStrip::refresh(const QString &folder)
{
    m_files.clear();
    m_thumbnails.clear();
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                QStringLiteral("*.bmp"), QStringLiteral("*.gif")},
                               QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &n : names) {
        const QString path = QDir(folder).filePath(n);
        // Through the program's own reader: size-checked and only the types it offers.
        auto picture = raster::readPictureFile(path);
        // Files the reader rejects get no slot, so the two lists stay aligned.
        if (!picture)
            continue;
        m_files << path;
        // Fits inside a square of m_size keeping the aspect ratio, e.g. 400x200 at size 64 becomes
        // 64x32.
        m_thumbnails << picture->toImage().scaled(m_size, m_size, Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation);
    }
    // The bar runs over the contents plus the strip's width; a page is the bar's width.
    m_scrollBar->setRange(0, contentsWidth() + width());
    m_scrollBar->setPageStep(m_scrollBar->width());
    m_scrollBar->setSingleStep(m_size / 4);
    m_scrollBar->show();
    update();
}

int ThumbnailStrip::contentsWidth() const
{
    // For example, 3 thumbnails at size 64 need 3 * 68 + 4 = 208 pixels.
    return int(m_thumbnails.size()) * (m_size + kGap) + kGap;
}

void ThumbnailStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int k = 0; k < m_thumbnails.size(); ++k) {
        const QImage &t = m_thumbnails[k];
        const int x = kGap + k * (m_size + kGap) - m_offset;
        // Each thumbnail is centred in its square slot, e.g. a 64x32 one at size 64 is drawn 16
        // pixels lower than kGap.
        painter.drawImage(x + (m_size - t.width()) / 2, kGap + (m_size - t.height()) / 2, t);
    }
}

void ThumbnailStrip::mousePressEvent(QMouseEvent *event)
{
    // Inverse of the painting: x is measured from the first slot's left edge in contents
    // coordinates, e.g. size 64, offset 0, a click at 100 gives x 96 and slot 1.
    const int x = int(event->position().x()) + m_offset - kGap;
    const int k = x / (m_size + kGap);
    // x >= 0 rejects the leading gap, where integer division would still give slot 0; the
    // remainder test rejects the gaps, e.g. x 66 gives 66 % 68 = 66, past the 64-pixel thumbnail.
    if (x >= 0 && k < m_files.size() && x % (m_size + kGap) < m_size && onChoose)
        onChoose(m_files[k]);
}

} // namespace tg::ui
