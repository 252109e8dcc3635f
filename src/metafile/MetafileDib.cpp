/*
 * Turns a bitmap embedded in a metafile record into a QImage. readHeader reads either the 12-byte
 * core header or an info header of 40 bytes or more, and decodeDib checks the size, format, row
 * bytes and the file-wide pixel budget. decodeDib then puts a 14-byte BMP file header in front and
 * lets Qt's BMP reader decode the result. decodePackedDib first works out how long the colour
 * table is, so it can split one block into header-with-table and rows before handing both to
 * decodeDib.
 */
#include "metafile/MetafileDib.h"

#include "metafile/Metafile.h"

#include <QBuffer>
#include <QImageReader>
#include <cstdlib>

namespace tg::metafile {

namespace {

constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;

enum Compression : uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

struct Header
{
    uint32_t size = 0;
    qint64 width = 0;
    qint64 height = 0; // negative for rows stored top-down
    uint32_t planes = 0;
    uint32_t bitCount = 0;
    uint32_t compression = Rgb;
    uint32_t coloursUsed = 0;
};

// Core headers hold 16-bit unsigned sizes, so their width and height are never negative. Info
// headers hold signed 32-bit sizes and must be present in full before any field is read. Any other
// header size is refused.
bool readHeader(Reader &bmi, Header &h)
{
    h.size = bmi.u32(0);
    if (h.size == kCoreHeader) {
        h.width = bmi.u16(4);
        h.height = bmi.u16(6);
        h.planes = bmi.u16(8);
        h.bitCount = bmi.u16(10);
    } else if (h.size >= kInfoHeader && bmi.has(0, h.size)) {
        h.width = bmi.i32(4);
        h.height = bmi.i32(8);
        h.planes = bmi.u16(12);
        h.bitCount = bmi.u16(14);
        h.compression = bmi.u32(16);
        h.coloursUsed = bmi.u32(32);
    } else {
        return false;
    }
    // A read the Reader marks as failed makes the header damaged, even though the core branch does
    // not check the length first.
    return !bmi.failed();
}

Dib damaged(const QString &problem)
{
    return Dib{Dib::Damaged, {}, problem};
}

void appendLe32(QByteArray &b, quint32 v)
{
    for (int s = 0; s < 32; s += 8)
        b.append(char(v >> s));
}

} // namespace

Dib decodeDib(Reader bmi, Reader bits, qint64 &pixelBudget)
{
    Header h;
    if (!readHeader(bmi, h))
        return damaged(QStringLiteral("an embedded bitmap has a damaged header"));
    if (h.width <= 0 || h.height == 0)
        return damaged(QStringLiteral("an embedded bitmap has no pixels"));
    const qint64 rows = std::abs(h.height);
    // Dividing avoids overflowing width * rows. With 1000 rows, the width may be at most
    // kMaxPixels / 1000.
    if (h.width > kMaxPixels / rows)
        return damaged(
            QStringLiteral("an embedded bitmap is too large (%1 x %2 pixels)").arg(h.width).arg(rows));
    // Unknown planes or compression give the default Dib, whose kind is Unsupported, so the record
    // is skipped rather than the file refused.
    if (h.planes != 1 || (h.compression != Rgb && h.compression != BitFields && h.compression != Rle8 &&
                          h.compression != Rle4))
        return Dib{};
    switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return Dib{};
    }
    if (h.compression == Rgb || h.compression == BitFields) {
        // Rows are padded to four bytes; they must all be there.
        const qint64 stride = (h.width * h.bitCount + 31) / 32 * 4;
        // This compares by division so stride * rows cannot overflow. Compressed rows have no
        // fixed length, so they are not checked here.
        if (stride > qint64(bits.size()) / rows)
            return damaged(QStringLiteral("an embedded bitmap has fewer bytes than its header says"));
    }
    // The budget shrinks before decoding, so a bitmap that then fails to decode still uses up its
    // share.
    pixelBudget -= h.width * rows;
    if (pixelBudget < 0)
        return damaged(QStringLiteral("it holds more bitmap pixels than the program reads"));

    // Qt's BMP reader does the decoding once the file header in front says where the rows start.
    QByteArray file("BM");
    // The BMP file size field is the 14-byte file header plus the header-with-table and the rows.
    appendLe32(file, quint32(14 + bmi.size() + bits.size()));
    // The two reserved 16-bit fields are zero.
    appendLe32(file, 0);
    // This is the offset of the first pixel row, right after the header and colour table.
    appendLe32(file, quint32(14 + bmi.size()));
    file.append(bmi.data(), qsizetype(bmi.size()));
    file.append(bits.data(), qsizetype(bits.size()));
    QBuffer device(&file);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "bmp");
    // The content is always read as BMP and is never sniffed as some other format.
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return Dib{};
    // Every decoded bitmap is converted to RGB32, so callers see one format.
    return Dib{Dib::Ok, image.convertToFormat(QImage::Format_RGB32), {}};
}

Dib decodePackedDib(Reader dib, qint64 &pixelBudget)
{
    Header h;
    if (!readHeader(dib, h))
        return damaged(QStringLiteral("an embedded bitmap has a damaged header"));
    // The colour table sits between the header and the rows.
    quint64 tableBytes = 0;
    if (h.size == kCoreHeader) {
        // Core colour tables use 3 bytes per entry. An 8-bit core bitmap therefore carries 256 * 3
        // = 768 bytes.
        tableBytes = h.bitCount <= 8 ? (quint64(1) << h.bitCount) * 3 : 0;
    } else {
        // A nonzero coloursUsed overrides the default count. For example, a 4-bit info bitmap with
        // coloursUsed 0 has 16 entries of 4 bytes, which is 64 bytes.
        const quint64 entries = h.coloursUsed != 0 ? h.coloursUsed
                                : h.bitCount <= 8  ? quint64(1) << h.bitCount
                                                   : 0;
        tableBytes = entries * 4;
        // The three masks follow only a plain 40-byte header. Larger headers hold the masks inside
        // their own size.
        if (h.compression == BitFields && h.size == kInfoHeader)
            tableBytes += 12; // the three colour masks
    }
    const quint64 bmiBytes = h.size + tableBytes;
    // Both sizes are 64-bit, so even coloursUsed near 2^32 times 4 cannot overflow this sum.
    if (!dib.has(0, bmiBytes))
        return damaged(QStringLiteral("an embedded bitmap's colour table does not fit its record"));
    // Whatever follows the colour table is handed on as the pixel rows.
    return decodeDib(dib.sub(0, bmiBytes), dib.sub(bmiBytes, dib.size() - bmiBytes), pixelBudget);
}

} // namespace tg::metafile
