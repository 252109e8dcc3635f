#pragma once

#include "raster/Picture.h"

#include <QByteArray>

namespace tg::raster {

/**
 * Encodes a picture as a PNG file: 8-bit grey when every pixel is grey, else
 * 8-bit RGB; each row filtered with whichever of the standard filters leaves
 * the smallest differences, and the rows deflated in parallel slices that
 * join into one stream. The bytes depend only on the picture, not on the
 * number of threads. Returns an empty array only when the picture is empty.
 */
QByteArray encodePng(const Picture &picture);

/**
 * Encodes a picture as a 24-bit BMP file (bottom-up rows padded to four bytes); our pixels are already
 * in the file's blue, green, red order, so each row is copied as it is. Empty only for an empty picture
 * or one too large for the format's 32-bit sizes.
 */
QByteArray encodeBmp(const Picture &picture);

} // namespace tg::raster
