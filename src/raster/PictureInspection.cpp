/*
 * Reads picture files as raw bytes, without decoding them: sniffType recognises the type from the
 * leading magic bytes, claimedSize reads the width and height the header promises,
 * uncompressedDataLength compares the pixel bytes a BMP or anymap holds with what its header
 * needs, and refusal and structuralDamage walk the block structure of JPEG, PNG, GIF and ICO files
 * to find impossible lengths or a cut end. Every public function dispatches on the lower-case type
 * name that sniffType returns, so callers pass that name back unchanged. The byte readers below do
 * no bounds checks; each of their callers checks the remaining length first.
 */
#include "raster/PictureInspection.h"

#include <QChar>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace tg::raster::inspect {

namespace {

// Matches the magic bytes at offset at; false for a negative offset or too few bytes left, so it
// can be used on a short head.
bool startsWith(const QByteArray &b, qsizetype at, std::initializer_list<unsigned char> magic)
{
    if (at < 0 || b.size() - at < qsizetype(magic.size()))
        return false;
    for (unsigned char m : magic)
        if (static_cast<unsigned char>(b[at++]) != m)
            return false;
    return true;
}

quint32 be16(const QByteArray &b, qsizetype at)
{
    return (quint32(uchar(b[at])) << 8) | uchar(b[at + 1]);
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

quint32 le16(const QByteArray &b, qsizetype at)
{
    return (quint32(uchar(b[at + 1])) << 8) | uchar(b[at]);
}

// Little-endian: the bytes 01 02 03 04 read as 0x04030201.
quint32 le32(const QByteArray &b, qsizetype at)
{
    return (le16(b, at + 2) << 16) | le16(b, at);
}

/// a * b, held at the largest qint64 instead of overflowing (both at least 0).
qint64 times(qint64 a, qint64 b)
{
    qint64 product = 0;
    // Saturates instead of wrapping, so an absurd header size compares as too large rather than as
    // a small or negative length.
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<qint64>::max() : product;
}

// In double, so two 32-bit sizes multiply without overflow; used only to compare ICO entries.
double pixels(const Claim &c)
{
    return double(c.width) * double(c.height);
}

constexpr std::initializer_list<unsigned char> kPngMagic = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// ---- portable anymaps ----------------------------------------------------------------------

struct Anymap
{
    // The character after 'P'.
    char kind = 0; // '1'..'6'
    // maxValue stays 1 for P1 and P4, which have no maxval field.
    qint64 width = -1, height = -1, maxValue = 1;
    qsizetype dataStart = -1; // -1 when the header is cut
};

// "P6 <width> <height> <maxval><one blank>", with comments from '#' to the end of a line.
Anymap readAnymapHeader(const QByteArray &b)
{
    Anymap map;
    // b[0] is not looked at here; the header is read from offset 2 on.
    map.kind = b.size() >= 2 ? b[1] : 0;
    const bool hasMaxValue = map.kind != '1' && map.kind != '4';
    qint64 *fields[] = {&map.width, &map.height, &map.maxValue};
    qsizetype at = 2;
    for (int f = 0; f < (hasMaxValue ? 3 : 2); ++f) {
        // Blanks and '#' comments (up to the newline) may come before each number.
        while (at < b.size() && (QChar(b[at]).isSpace() || b[at] == '#')) {
            if (b[at] == '#')
                while (at < b.size() && b[at] != '\n')
                    ++at;
            else
                ++at;
        }
        // A missing or non-digit field leaves dataStart at -1, which marks the header as not
        // whole.
        if (at >= b.size() || b[at] < '0' || b[at] > '9')
            return map;
        qint64 &n = *fields[f];
        n = 0;
        // Digits stop accumulating at 2^40 so that n * 10 cannot overflow; a value that large is
        // far beyond the pixel budget anyway.
        while (at < b.size() && b[at] >= '0' && b[at] <= '9' && n < (qint64(1) << 40))
            n = n * 10 + (b[at++] - '0');
    }
    // Exactly one blank byte ends the header; the data starts right after it.
    if (at < b.size() && QChar(b[at]).isSpace())
        map.dataStart = at + 1;
    return map;
}

std::optional<DataLength> anymapDataLength(const QByteArray &b)
{
    const Anymap map = readAnymapHeader(b);
    if (map.dataStart < 0 || map.width <= 0 || map.height <= 0 || map.maxValue <= 0)
        return std::nullopt;
    // Binary samples above 255 take two bytes each.
    const qint64 sampleBytes = map.maxValue > 255 ? 2 : 1;
    const qint64 pixelsCount = times(map.width, map.height);
    qint64 needed = 0;
    switch (map.kind) {
    case '1': // one digit a pixel, blanks optional
        needed = pixelsCount;
        break;
    // Text formats give only a minimum: n samples of at least one digit with n - 1 separators, so
    // 3 x 2 pixels in P2 need 11 bytes and in P3 (18 samples) 35.
    case '2': // digits and a blank between samples
        needed = times(pixelsCount, 2) - 1;
        break;
    case '3':
        needed = times(times(pixelsCount, 3), 2) - 1;
        break;
    case '4':
        // P4 rows are padded to whole bytes: a width of 11 takes 2 bytes a row.
        needed = times((map.width + 7) / 8, map.height);
        break;
    case '5':
        needed = times(pixelsCount, sampleBytes);
        break;
    case '6':
        needed = times(times(pixelsCount, 3), sampleBytes);
        break;
    default:
        return std::nullopt;
    }
    // present counts every byte after the header, including any trailing bytes.
    return DataLength{needed, b.size() - map.dataStart};
}

// ---- BMP -------------------------------------------------------------------------------------

std::optional<DataLength> bmpDataLength(const QByteArray &b)
{
    // 14 bytes of file header plus the start of the info header.
    if (b.size() < 26)
        return std::nullopt;
    const quint32 headerSize = le32(b, 14);
    qint64 width = 0, height = 0;
    quint32 bits = 0, compression = 0;
    // The 12-byte core header holds unsigned 16-bit sizes.
    if (headerSize == 12) {
        width = le16(b, 18);
        height = le16(b, 20);
        bits = le16(b, 24);
    } else if (headerSize >= 16 && headerSize <= 1024 && b.size() >= 34) {
        width = qint32(le32(b, 18));
        height = qint32(le32(b, 22));
        bits = le16(b, 28);
        compression = headerSize >= 20 ? le32(b, 30) : 0;
    } else {
        return std::nullopt;
    }
    // RLE, JPEG and PNG data have no fixed length.
    if (compression != 0 && compression != 3 && compression != 6)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    if (width <= 0 || height == 0)
        return std::nullopt;
    // A negative height marks rows stored top-down.
    if (height < 0)
        height = -height;
    // Rows are padded to four bytes: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes.
    const qint64 rowBytes = times((times(width, bits) + 31) / 32, 4);
    const qint64 headerEnd = 14 + qint64(headerSize);
    const qint64 offset = le32(b, 10);
    // The data offset from the file header is used only when it lies between the end of the info
    // header and the end of the file.
    const qint64 dataStart = offset >= headerEnd && offset <= b.size() ? offset : headerEnd;
    return DataLength{times(rowBytes, height), std::max<qint64>(0, b.size() - dataStart)};
}

// ---- JPEG ------------------------------------------------------------------------------------

std::optional<Claim> jpegClaim(const QByteArray &b)
{
    // Walk the segments to the first start-of-frame marker, skipping garbage between segments
    // as the decoder does.
    qsizetype at = 2;
    // Each step needs the marker and its two length bytes.
    while (at + 4 <= b.size()) {
        if (uchar(b[at]) != 0xFF) {
            ++at;
            continue;
        }
        const uchar marker = uchar(b[at + 1]);
        // Fill bytes of 0xFF before a marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const quint32 length = be16(b, at + 2);
        // C0 to CF are start-of-frame markers except C4, C8 and CC.
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // The frame header is length (2), precision (1), height (2), width (2), so height sits at
        // at + 5 and width at at + 7.
        if (sof && at + 9 <= b.size())
            return Claim{qint64(be16(b, at + 7)), qint64(be16(b, at + 5))};
        // A length under 2 would not move past the segment, so the walk stops.
        if (length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// The first 0xFF byte at or after `at`, or the size when there is none.
qsizetype nextFF(const QByteArray &b, qsizetype at)
{
    if (at >= b.size())
        return b.size();
    const void *found = std::memchr(b.constData() + at, 0xFF, size_t(b.size() - at));
    return found == nullptr ? b.size() : static_cast<const char *>(found) - b.constData();
}

QString jpegDamage(const QByteArray &b)
{
    const QString endsEarly = QStringLiteral("it ends before the end of the picture data");
    qsizetype at = 2;
    bool sawScan = false;
    for (;;) {
        // Bytes between segments are garbage the decoder skips (and reports); find the next marker.
        at = nextFF(b, at);
        // Runs of 0xFF are fill; the marker is the first byte that is not 0xFF.
        while (at < b.size() && uchar(b[at]) == 0xFF)
            ++at;
        if (at >= b.size())
            return endsEarly;
        const uchar marker = uchar(b[at]);
        ++at;
        // End of image: without a scan before it there were no pixels.
        if (marker == 0xD9)
            return sawScan ? QString() : QStringLiteral("it holds no picture data");
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01 || marker == 0x00)
            continue; // markers without a length
        if (at + 2 > b.size())
            return endsEarly;
        // The length counts its own two bytes, so at + length is the next segment.
        const qsizetype length = be16(b, at);
        if (length < 2)
            return QStringLiteral("a segment has an impossible length");
        if (b.size() - at < length)
            return endsEarly;
        at += length;
        // Only a start-of-scan segment is followed by entropy-coded data.
        if (marker != 0xDA)
            continue;
        // Entropy-coded data up to the next marker: 0xFF is followed by 0x00 (a stuffed byte),
        // a restart marker or fill bytes inside it.
        sawScan = true;
        // FF 00 and FF D0..D7 stay inside the scan, FF FF is fill; any other FF xx ends the scan
        // with at left on the FF.
        for (;;) {
            at = nextFF(b, at);
            // A 0xFF as the last byte, or none at all, means the scan was cut.
            if (at + 1 >= b.size())
                return endsEarly;
            const uchar next = uchar(b[at + 1]);
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                at += 2;
            else if (next == 0xFF)
                ++at;
            else
                break; // the marker after the scan, read by the outer loop
        }
    }
}

// ---- PNG -------------------------------------------------------------------------------------

QString pngDamage(const QByteArray &b)
{
    const QString endsEarly = QStringLiteral("it ends before its last chunk (IEND)");
    // Chunks start after the 8-byte signature.
    qsizetype at = 8;
    for (;;) {
        if (b.size() - at < 8)
            return endsEarly;
        const quint32 length = be32(b, at);
        // PNG chunk lengths are limited to 2^31 - 1.
        if (length > 0x7FFFFFFFu)
            return QStringLiteral("a chunk has an impossible length");
        const bool end = b.mid(at + 4, 4) == "IEND";
        // A chunk is 4 length + 4 type + data + 4 CRC bytes; the CRC is not checked.
        if (b.size() - at < 12 + qint64(length))
            return endsEarly;
        // Bytes after IEND are not examined.
        if (end)
            return QString();
        at += 12 + qsizetype(length);
    }
}

// libpng takes an ancillary chunk whole, allocating (and clearing) what its length says before
// reading it: a few hundred bytes claiming a 2 GB text chunk cost seconds and gigabytes. Pixel
// data (IDAT) is read piece by piece, so a cut one is only damage.
QString pngRefusal(const QByteArray &b)
{
    qsizetype at = 8;
    // Walks like pngDamage, but running out of bytes is left to pngDamage and is no reason to
    // refuse.
    while (b.size() - at >= 8) {
        const quint32 length = be32(b, at);
        const QByteArray type = b.mid(at + 4, 4);
        if (length > 0x7FFFFFFFu)
            return QStringLiteral("a chunk has an impossible length (%1 bytes)").arg(length);
        // The data bytes that follow this chunk's length and type, less four for the CRC; may be
        // negative.
        const qint64 left = b.size() - at - 12;
        // IDAT is exempt; an IDAT longer than the file moves at past the end and ends the walk.
        if (type != "IDAT" && qint64(length) > left)
            return QStringLiteral("a %1 chunk claims %2 bytes where the file has %3 left")
                .arg(QString::fromLatin1(type.toPercentEncoding()))
                .arg(length)
                .arg(std::max<qint64>(left, 0));
        if (type == "IEND")
            break;
        at += 12 + qsizetype(length);
    }
    return QString();
}

// ---- GIF -------------------------------------------------------------------------------------

QString gifDamage(const QByteArray &b)
{
    const QString endsEarly = QStringLiteral("it ends inside a block of picture data");
    // 6 bytes of signature and 7 of logical screen descriptor.
    if (b.size() < 13)
        return endsEarly;
    qsizetype at = 13;
    // Bit 7 flags a global colour table of 3 * 2^(n + 1) bytes: n = 7 gives 768.
    if (uchar(b[10]) & 0x80)
        at += 3 * (qsizetype(2) << (uchar(b[10]) & 7));
    bool sawImage = false;
    // Sub-blocks are a length byte and that many bytes, ended by a zero length; false when the
    // file ends first.
    const auto skipSubBlocks = [&]() {
        for (;;) {
            if (at >= b.size())
                return false;
            const int n = uchar(b[at++]);
            if (n == 0)
                return true;
            at += n;
        }
    };
    for (;;) {
        if (at >= b.size())
            return sawImage ? QStringLiteral("it ends before its end marker") : endsEarly;
        const uchar block = uchar(b[at]);
        // 0x3B is the trailer.
        if (block == 0x3B)
            return QString();
        // An extension: introducer and label, then sub-blocks.
        if (block == 0x21) {
            at += 2;
            if (!skipSubBlocks())
                return endsEarly;
        } else if (block == 0x2C) {
            // The 10-byte image descriptor, its flags at offset 9, plus the LZW code size byte.
            if (b.size() - at < 11)
                return endsEarly;
            const uchar flags = uchar(b[at + 9]);
            at += 10;
            if (flags & 0x80)
                at += 3 * (qsizetype(2) << (flags & 7));
            at += 1; // LZW code size
            if (!skipSubBlocks())
                return endsEarly;
            sawImage = true;
        } else {
            return QStringLiteral("it holds data that is not part of a picture");
        }
    }
}

// ---- ICO -------------------------------------------------------------------------------------

struct IcoEntry
{
    Claim directory;
    qint64 size = 0;
    qint64 offset = 0;
};

int icoCount(const QByteArray &b)
{
    return b.size() >= 6 ? int(le16(b, 4)) : 0;
}

std::optional<IcoEntry> icoEntry(const QByteArray &b, int index)
{
    // A 6-byte header, then 16 bytes per directory entry.
    const qsizetype at = 6 + 16 * qsizetype(index);
    if (b.size() - at < 16)
        return std::nullopt;
    IcoEntry e;
    // A zero size byte stands for 256.
    e.directory.width = uchar(b[at]) ? uchar(b[at]) : 256;
    e.directory.height = uchar(b[at + 1]) ? uchar(b[at + 1]) : 256;
    e.size = le32(b, at + 8);
    e.offset = le32(b, at + 12);
    return e;
}

// The size in the header of the PNG or BMP the entry holds.
std::optional<Claim> icoEmbeddedClaim(const QByteArray &b, const IcoEntry &e)
{
    if (e.offset > b.size())
        return std::nullopt;
    const qsizetype at = qsizetype(e.offset);
    if (startsWith(b, at, kPngMagic)) {
        if (b.size() - at < 24)
            return std::nullopt;
        // The embedded PNG's IHDR holds width at 16 and height at 20.
        return Claim{qint64(be32(b, at + 16)), qint64(be32(b, at + 20))};
    }
    if (b.size() - at < 12)
        return std::nullopt;
    // The height of a BMP in an icon counts colour and mask rows, so 32 x 64 means a 32 x 32
    // picture.
    const qint64 width = qint32(le32(b, at + 4));
    const qint64 height = qint32(le32(b, at + 8)); // the colour rows and the mask rows
    return Claim{width < 0 ? -width : width, (height < 0 ? -height : height) / 2};
}

std::optional<Claim> icoClaim(const QByteArray &b)
{
    const std::optional<IcoEntry> first = icoEntry(b, 0);
    if (!first)
        return std::nullopt;
    // Starts from the first entry's directory size; an embedded PNG replaces it even when zero, so
    // decode reports it as having no pixels.
    Claim claim = first->directory;
    if (const auto embedded = icoEmbeddedClaim(b, *first)) {
        // Zero sizes in a BMP header are left to the decoder, which falls back on the directory.
        if (embedded->width > 0 && embedded->height > 0)
            claim = *embedded;
        else if (startsWith(b, qsizetype(first->offset), kPngMagic))
            claim = *embedded;
    }
    // Later entries count by their directory size alone; the largest pixel count wins, so the size
    // check covers the largest entry listed.
    for (int i = 1; i < icoCount(b); ++i) {
        const std::optional<IcoEntry> e = icoEntry(b, i);
        if (!e)
            break;
        if (pixels(e->directory) > pixels(claim))
            claim = e->directory;
    }
    return claim;
}

QString icoDamage(const QByteArray &b)
{
    const std::optional<IcoEntry> first = icoEntry(b, 0);
    if (!first)
        return QStringLiteral("it ends inside its list of pictures");
    // The first picture must lie wholly inside the file.
    if (first->offset > b.size() || b.size() - first->offset < first->size)
        return QStringLiteral("its first picture lies past the end of the file");
    // Only an embedded PNG is walked for damage.
    if (startsWith(b, qsizetype(first->offset), kPngMagic)) {
        const QString png = pngDamage(b.mid(qsizetype(first->offset), qsizetype(first->size)));
        if (!png.isEmpty())
            return QStringLiteral("its first picture is a PNG that is damaged: ") + png;
    }
    return QString();
}

} // namespace

// Returns the lower-case format name used as the reader's type, or an empty array when no magic
// matches; the EMF check needs 44 bytes of head.
QByteArray sniffType(const QByteArray &head)
{
    if (startsWith(head, 0, {0xFF, 0xD8, 0xFF}))
        return "jpeg";
    if (startsWith(head, 0, kPngMagic))
        return "png";
    if (startsWith(head, 0, {'G', 'I', 'F', '8'}))
        return "gif";
    if (startsWith(head, 0, {'B', 'M'}))
        return "bmp";
    if (startsWith(head, 0, {0x00, 0x00, 0x01, 0x00}) || startsWith(head, 0, {0x00, 0x00, 0x02, 0x00}))
        return "ico";
    if (startsWith(head, 0, {0xD7, 0xCD, 0xC6, 0x9A}) || startsWith(head, 0, {0x01, 0x00, 0x09, 0x00}) ||
        startsWith(head, 0, {0x02, 0x00, 0x09, 0x00}))
        return "wmf";
    if (startsWith(head, 0, {0x01, 0x00, 0x00, 0x00}) && head.size() >= 44 && head.mid(40, 4) == " EMF")
        return "emf";
    if (startsWith(head, 0, {'I', 'I', 0x2A, 0x00}) || startsWith(head, 0, {'M', 'M', 0x00, 0x2A}))
        return "tiff";
    if (startsWith(head, 0, {'R', 'I', 'F', 'F'}) && head.size() >= 12 && head.mid(8, 4) == "WEBP")
        return "webp";
    // Portable anymaps, as test suites and scanners write them.
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && QChar(head[2]).isSpace())
        return head[1] == '1' || head[1] == '4' ? "pbm" : head[1] == '2' || head[1] == '5' ? "pgm" : "ppm";
    return {};
}

std::optional<Claim> claimedSize(const QByteArray &b, const QByteArray &type)
{
    // After the 8-byte signature and the chunk's length and type, IHDR starts with width and
    // height.
    if (type == "png" && b.size() >= 24)
        return Claim{qint64(be32(b, 16)), qint64(be32(b, 20))};
    // The logical screen size, not the size of any frame.
    if (type == "gif" && b.size() >= 10)
        return Claim{qint64(le16(b, 6)), qint64(le16(b, 8))};
    if (type == "bmp" && b.size() >= 26) {
        if (le32(b, 14) == 12)
            return Claim{qint64(le16(b, 18)), qint64(le16(b, 20))};
        const qint64 h = qint32(le32(b, 22)); // negative for top-down pictures
        // The width stays signed, so a negative width makes a claim that decode refuses as having
        // no pixels.
        return Claim{qint32(le32(b, 18)), h < 0 ? -h : h};
    }
    if (type == "pbm" || type == "pgm" || type == "ppm") {
        const Anymap map = readAnymapHeader(b);
        // -1 marks a field that was never read; a zero passes here and is refused in decode.
        if (map.width < 0 || map.height < 0)
            return std::nullopt;
        return Claim{map.width, map.height};
    }
    if (type == "jpeg")
        return jpegClaim(b);
    if (type == "ico")
        return icoClaim(b);
    return std::nullopt;
}

// A non-empty result refuses the file before any decoder runs.
QString refusal(const QByteArray &bytes, const QByteArray &type)
{
    if (type == "png")
        return pngRefusal(bytes);
    if (type == "pbm" || type == "pgm" || type == "ppm") {
        // Qt's reader skips stray characters inside the header, so "P4 11368.5162" would make a
        // 58-million-pixel picture out of 14 bytes; a header our reading does not follow is refused.
        const Anymap map = readAnymapHeader(bytes);
        if (map.dataStart < 0 || map.width <= 0 || map.height <= 0 || map.maxValue < 1 ||
            map.maxValue > 65535)
            return QStringLiteral("its %1 header is not whole").arg(QString::fromLatin1(type.toUpper()));
    }
    if (type == "ico") {
        const std::optional<IcoEntry> first = icoEntry(bytes, 0);
        // An icon whose first entry is a PNG is checked as a PNG from its offset to the end of the
        // file.
        if (first && first->offset < bytes.size() && startsWith(bytes, qsizetype(first->offset), kPngMagic))
            return pngRefusal(bytes.mid(qsizetype(first->offset)));
    }
    return QString();
}

// Only BMP and the anymaps have a data length fixed by their header; nullopt for the rest.
std::optional<DataLength> uncompressedDataLength(const QByteArray &bytes, const QByteArray &type)
{
    if (type == "bmp")
        return bmpDataLength(bytes);
    if (type == "pbm" || type == "pgm" || type == "ppm")
        return anymapDataLength(bytes);
    return std::nullopt;
}

QString structuralDamage(const QByteArray &bytes, const QByteArray &type)
{
    if (type == "jpeg")
        return jpegDamage(bytes);
    if (type == "png")
        return pngDamage(bytes);
    if (type == "gif")
        return gifDamage(bytes);
    if (type == "ico")
        return icoDamage(bytes);
    if (type == "bmp" || type == "ppm" || type == "pgm" || type == "pbm") {
        const std::optional<DataLength> data = uncompressedDataLength(bytes, type);
        // P1 to P3 are the text formats.
        const bool ascii =
            (type == "pbm" || type == "pgm" || type == "ppm") && bytes.size() > 1 && bytes[1] <= '3';
        // The length of text samples is only known at least, so a short one is left to the decoder.
        if (data && !ascii && data->present < data->needed)
            return QStringLiteral("it holds %1 bytes of pixel data where its header promises %2")
                .arg(data->present)
                .arg(data->needed);
    }
    return QString();
}

} // namespace tg::raster::inspect
