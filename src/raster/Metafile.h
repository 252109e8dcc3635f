#pragma once

#include "raster/Picture.h"
#include "raster/Status.h"

#include <QByteArray>
#include <QString>

namespace tg::raster {

/**
 * Draws an enhanced metafile (EMF) on white at the size of its frame, in the
 * pixels of the device it was recorded for. Every record is checked (by
 * libuemf and by our own bounds checks) before it is read; a record that does
 * not fit its size, a header that makes no sense, a frame beyond
 * kMaxPicturePixels or a file that ends before its end-of-file record is
 * refused with a message naming nameForMessages. Records the program does not
 * draw are skipped.
 */
Result<Picture> readEmfPicture(const QByteArray &bytes, const QString &nameForMessages);

/**
 * Draws a Windows metafile (WMF) on white, at the size of its placeable header
 * (bounding box at its units per inch, shown at 96 pixels per inch) or, without
 * one, of its window extent in logical units. Checked and refused like EMF.
 */
Result<Picture> readWmfPicture(const QByteArray &bytes, const QString &nameForMessages);

} // namespace tg::raster
