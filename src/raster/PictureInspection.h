#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// What the bytes of a picture file say before any decoder sees them: the type, the size the
// headers claim, how much pixel data an uncompressed picture needs, and whether the file's
// structure is complete. The picture reader decides with these what it lets the decoders do.
namespace tg::raster::inspect {

/// "jpeg", "png", "gif", "bmp", "ico", "pbm", "pgm", "ppm", "wmf", "emf" or empty.
QByteArray sniffType(const QByteArray &head);

struct Claim
{
    qint64 width = 0;
    qint64 height = 0;
};

/**
 * The size the header claims; nullopt when the header is too short to tell.
 * For ICO the claim of the first picture (the one decoded), unless another
 * entry claims more pixels: every entry's size and the size in the header of
 * its embedded PNG or BMP count.
 */
std::optional<Claim> claimedSize(const QByteArray &bytes, const QByteArray &type);

/**
 * Why the file must not reach a decoder at all, though its header is fine:
 * a PNG (also one inside an ICO) with a chunk other than pixel data that
 * claims more bytes than the file holds, which libpng would allocate whole;
 * a PBM/PGM/PPM header with anything but blanks and comments between its
 * numbers, which Qt's reader would read past.
 * Empty when there is no such reason. The text completes "the file is
 * damaged: ...".
 */
QString refusal(const QByteArray &bytes, const QByteArray &type);

struct DataLength
{
    qint64 needed = 0;  ///< bytes of pixel data the header promises (at least)
    qint64 present = 0; ///< bytes that follow the header (at most)
};

/// For uncompressed pictures (BMP without RLE, PBM/PGM/PPM): the pixel data promised and present.
std::optional<DataLength> uncompressedDataLength(const QByteArray &bytes, const QByteArray &type);

/**
 * Why the file is incomplete, judged from its structure alone: a JPEG without
 * its end marker or with a cut segment, a PNG that ends before its IEND chunk,
 * a GIF cut inside a block, a BMP or binary PBM/PGM/PPM with less pixel data
 * than its header says, an ICO whose first picture lies past the end. Empty
 * when nothing is missing. The text completes "the file is damaged: ...".
 */
QString structuralDamage(const QByteArray &bytes, const QByteArray &type);

} // namespace tg::raster::inspect
