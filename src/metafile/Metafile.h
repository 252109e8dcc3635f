#pragma once

// Windows metafiles (EMF and WMF) drawn on white: a subsystem of its own on Qt's painter and libuemf's
// record checks. The picture reader (raster/PictureFile) hands them the files it recognises as metafiles.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <utility>

namespace tg::metafile {

/// Largest picture a metafile is drawn at; the same budget as every picture the program reads.
inline constexpr qint64 kMaxPixels = 100'000'000;

/// A metafile drawn on white, or the message (naming the file) that says why it was refused.
struct Drawing
{
    QImage image;
    QString refusal;

    static Drawing refused(QString why) { return {QImage(), std::move(why)}; }
    explicit operator bool() const { return refusal.isEmpty(); }
};

/**
 * Draws an enhanced metafile (EMF) on white at the size of its frame, in the
 * pixels of the device it was recorded for. Every record is checked (by
 * libuemf and by our own bounds checks) before it is read; a record that does
 * not fit its size, a header that makes no sense, a frame beyond kMaxPixels
 * or a file that ends before its end-of-file record is refused with a message
 * naming nameForMessages. Records the program does not draw are skipped.
 */
Drawing drawEmf(const QByteArray &bytes, const QString &nameForMessages);

/**
 * Draws a Windows metafile (WMF) on white, at the size of its placeable header
 * (bounding box at its units per inch, shown at 96 pixels per inch) or, without
 * one, of its window extent in logical units. Checked and refused like EMF.
 */
Drawing drawWmf(const QByteArray &bytes, const QString &nameForMessages);

} // namespace tg::metafile
