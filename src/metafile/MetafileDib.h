#pragma once

#include "metafile/MetafileReader.h"

#include <QImage>
#include <QString>

namespace tg::metafile {

/// What became of a bitmap embedded in a metafile record.
struct Dib
{
    enum Kind {
        Ok,          ///< image holds the pixels
        Unsupported, ///< a kind we do not draw (JPEG/PNG inside, palette indices, ...): skip the record
        Damaged,     ///< the header does not fit the data it describes: refuse the file
    };
    Kind kind = Unsupported;
    QImage image;
    QString problem; ///< for Damaged, what is wrong, for the message
};

/**
 * Decodes a device-independent bitmap given as its header with colour table
 * (bmi) and its pixel rows (bits), the way EMF records store them. The header
 * is checked against the pixel budget and, for uncompressed rows, against the
 * bytes present before anything is decoded; pixelBudget is what the whole
 * metafile may still decode and shrinks by this bitmap's size.
 */
Dib decodeDib(Reader bmi, Reader bits, qint64 &pixelBudget);

/// The same for a packed bitmap (header, colour table and rows in one block, as in WMF records).
Dib decodePackedDib(Reader dib, qint64 &pixelBudget);

} // namespace tg::metafile
