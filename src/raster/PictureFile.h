#pragma once

#include "raster/Picture.h"
#include "raster/Status.h"

#include <QString>
#include <optional>

namespace tg::raster {

/// Largest picture the program reads or makes, in pixels.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

/**
 * Reads a JPEG, BMP, PNG, GIF, ICO, EMF or WMF file, recognising the type from
 * the content, never from the name. The size in the header is checked against
 * kMaxPicturePixels before anything is decoded or drawn. Metafiles are drawn
 * on white at the size of their frame (see raster/Metafile.h); a metafile
 * record that does not fit its size refuses the whole file. Every other type
 * is refused. The message names the file.
 */
Result<Picture> readPictureFile(const QString &path);

/// Same, from bytes in memory (for pictures the program carries).
Result<Picture> readPictureData(const QByteArray &bytes, const QString &nameForMessages);

enum class PictureFormat { Jpeg, Bmp, Png };

/// The format named by the file's extension (case-insensitive): .jpg/.jpeg, .bmp, .png.
std::optional<PictureFormat> formatForPath(const QString &path);

/**
 * Writes the picture atomically: into a temporary file beside the target,
 * renamed over it only when every byte was written. jpegQuality 0..100.
 */
Status writePictureFile(const QString &path, const Picture &picture, PictureFormat format,
                        int jpegQuality = 100);
/// Writes in the format of the file's extension; an unknown extension is an error.
Status writePictureFile(const QString &path, const Picture &picture, int jpegQuality = 100);

} // namespace tg::raster
