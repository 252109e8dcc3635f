#pragma once

#include "raster/Picture.h"
#include "raster/Status.h"

#include <QString>
#include <optional>

namespace tg::raster {

/// The picture types the program reads, for open dialogs: "All (...)" first, then one entry per type.
QStringList openPictureFilters();
/// The same types for messages: "JPEG, BMP, PNG, GIF, ICO, PPM, TIFF, WebP, EMF or WMF".
QString supportedPictureTypes();

/// Largest picture the program reads or makes, in pixels.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;

/// Largest picture file read at all (a 100-million-pixel BMP is about 300 MB).
inline constexpr qint64 kMaxPictureFileBytes = 512LL * 1024 * 1024;

/**
 * What reading a picture file gave: the picture, and a note when the file is
 * damaged (cut short, pixel data missing or corrupt) but still decodes.
 *
 * The picture then holds what could be decoded; rows the decoder never
 * reached are mid grey, so nothing of the program's memory shows. Callers
 * decide what to do with it: the batch renderer refuses a damaged picture
 * unless told otherwise, the window loads it and shows the note.
 *
 *     auto read = raster::readPicture(path);
 *     if (!read)                      // unreadable: message names the file
 *         return Status::error(read.message());
 *     if (read->isDamaged())          // usable, but tell the user
 *         host.showMessage(Warning, read->damage);
 *     use(std::move(read->picture));
 */
struct PictureRead
{
    Picture picture;
    /// Empty for a whole file; otherwise one line naming the file and what is wrong with it.
    QString damage;

    bool isDamaged() const { return !damage.isEmpty(); }
};

/**
 * Reads a JPEG, BMP, PNG, GIF, ICO, PBM/PGM/PPM, TIFF, WebP, EMF or WMF file,
 * recognising the type from the content, never from the name. Only regular
 * files are read, up to kMaxPictureFileBytes. The size in the header (for ICO
 * also the size of the embedded picture) is checked against kMaxPicturePixels
 * before anything is decoded or drawn, and uncompressed pictures whose data is
 * far shorter than their header says are refused. Metafiles are drawn on white
 * at the size of their frame (see metafile/Metafile.h); a metafile record that
 * does not fit its size refuses the whole file. Every other type is refused.
 * Every message names the file.
 */
Result<PictureRead> readPicture(const QString &path);

/// Same, from bytes in memory; nameForMessages stands for the file in messages.
Result<PictureRead> readPictureBytes(const QByteArray &bytes, const QString &nameForMessages);

/// readPicture without the note: a damaged picture reads as what decodes.
Result<Picture> readPictureFile(const QString &path);

/// readPictureBytes without the note (for pictures the program carries).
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
