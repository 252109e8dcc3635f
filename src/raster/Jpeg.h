#pragma once

#include "raster/Picture.h"

#include <QByteArray>
#include <optional>

namespace tg::raster::jpeg {

/**
 * Decodes a whole, sound JPEG of one (grey) or three (YCbCr) components straight into 24-bit rows,
 * with the decoder settings Qt's reader uses (accurate integer transform, smooth upsampling), so
 * the pixels are the ones Qt gives, without its 32-bit picture and the copy from it.
 *
 * nullopt for everything else: other colour spaces (CMYK, YCCK, Adobe RGB), and any file the
 * decoder warns about or refuses (cut short, corrupt data). The caller then reads the file the
 * general way, which also says what is wrong with it. Checking the size against the budget is
 * the caller's job, before calling.
 *
 * Bands of rows are decoded at once on several threads; bands <= 0 takes one per core for a big
 * picture. The pixels never depend on the number of bands.
 */
std::optional<Picture> decodeSound(const QByteArray &bytes, int bands = 0);

/**
 * Encodes the picture as a baseline JFIF JPEG of the given quality (0..100) at 96 dots per inch,
 * byte for byte what Qt's writer makes of the same pixels with its default settings, straight
 * from our rows. Empty when the picture is empty or the encoder fails.
 *
 * Bands of rows are coded at once on several threads and joined bit for bit; bands <= 0 takes one
 * per core for a big picture. The bytes never depend on the number of bands.
 */
QByteArray encode(const Picture &picture, int quality, int bands = 0);

} // namespace tg::raster::jpeg
