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

} // namespace tg::raster
