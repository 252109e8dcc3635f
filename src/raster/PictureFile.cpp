#include "raster/PictureFile.h"

#include "raster/AtomicFile.h"
#include "raster/Metafile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <mutex>

namespace tg::raster {

namespace {

// The types the program offers; Qt may have plugins for many more, some of
// which hand the file to other programs, so everything else is refused.
// Files larger than this are not read at all (a 100-million-pixel BMP is about 300 MB).
constexpr qint64 kMaxPictureFileBytes = 512LL * 1024 * 1024;

void setAllocationLimitOnce()
{
    static std::once_flag once;
    // Enough for the largest picture we accept as 32-bit pixels, with room for a decoder's copy.
    std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

bool startsWith(const QByteArray &head, std::initializer_list<unsigned char> magic)
{
    if (head.size() < qsizetype(magic.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char m : magic)
        if (static_cast<unsigned char>(head[i++]) != m)
            return false;
    return true;
}

// What the content says the file is, for the types we know by name.
QByteArray sniffType(const QByteArray &head)
{
    if (startsWith(head, {0xFF, 0xD8, 0xFF}))
        return "jpeg";
    if (startsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return "png";
    if (startsWith(head, {'G', 'I', 'F', '8'}))
        return "gif";
    if (startsWith(head, {'B', 'M'}))
        return "bmp";
    if (startsWith(head, {0x00, 0x00, 0x01, 0x00}) || startsWith(head, {0x00, 0x00, 0x02, 0x00}))
        return "ico";
    if (startsWith(head, {0xD7, 0xCD, 0xC6, 0x9A}) || startsWith(head, {0x01, 0x00, 0x09, 0x00}) ||
        startsWith(head, {0x02, 0x00, 0x09, 0x00}))
        return "wmf";
    if (startsWith(head, {0x01, 0x00, 0x00, 0x00}) && head.size() >= 44 && head.mid(40, 4) == " EMF")
        return "emf";
    // Portable anymaps, as test suites and scanners write them.
    if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' && QChar(head[2]).isSpace())
        return head[1] == '1' || head[1] == '4' ? "pbm" : head[1] == '2' || head[1] == '5' ? "pgm" : "ppm";
    return {};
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

quint32 le32(const QByteArray &b, qsizetype at)
{
    return (le16(b, at + 2) << 16) | le16(b, at);
}

// The size the header claims, read without any decoder, so that the budget
// holds whatever the decoders would do with it. Width and height as 64-bit
// numbers; nullopt when the header is too short to tell.
std::optional<std::pair<qint64, qint64>> claimedSize(const QByteArray &b, const QByteArray &type)
{
    if (type == "png" && b.size() >= 24)
        return std::pair<qint64, qint64>(be32(b, 16), be32(b, 20));
    if (type == "gif" && b.size() >= 10)
        return std::pair<qint64, qint64>(le16(b, 6), le16(b, 8));
    if (type == "bmp" && b.size() >= 26) {
        if (le32(b, 14) == 12)
            return std::pair<qint64, qint64>(le16(b, 18), le16(b, 20));
        const qint64 h = qint32(le32(b, 22)); // negative for top-down pictures
        return std::pair<qint64, qint64>(qint32(le32(b, 18)), h < 0 ? -h : h);
    }
    if (type == "pbm" || type == "pgm" || type == "ppm") {
        // "P6 <width> <height> ...", with comments from '#' to the end of a line.
        qsizetype at = 2;
        qint64 numbers[2] = {-1, -1};
        for (qint64 &n : numbers) {
            while (at < b.size() && (QChar(b[at]).isSpace() || b[at] == '#')) {
                if (b[at] == '#')
                    while (at < b.size() && b[at] != '\n')
                        ++at;
                else
                    ++at;
            }
            if (at >= b.size() || b[at] < '0' || b[at] > '9')
                return std::nullopt;
            n = 0;
            while (at < b.size() && b[at] >= '0' && b[at] <= '9' && n < (qint64(1) << 40))
                n = n * 10 + (b[at++] - '0');
        }
        return std::pair<qint64, qint64>(numbers[0], numbers[1]);
    }
    if (type == "jpeg") {
        // Walk the segments to the first start-of-frame marker.
        qsizetype at = 2;
        while (at + 4 <= b.size()) {
            if (uchar(b[at]) != 0xFF)
                return std::nullopt;
            const uchar marker = uchar(b[at + 1]);
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            const quint32 length = be16(b, at + 2);
            const bool sof =
                marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof && at + 9 <= b.size())
                return std::pair<qint64, qint64>(be16(b, at + 7), be16(b, at + 5));
            if (length < 2)
                return std::nullopt;
            at += 2 + length;
        }
    }
    return std::nullopt;
}

QString tooLarge(const QString &name, qint64 w, qint64 h)
{
    return QStringLiteral(
               "%1: the picture is too large (%2 x %3 pixels; at most %4 million pixels are allowed)")
        .arg(name)
        .arg(w)
        .arg(h)
        .arg(kMaxPicturePixels / 1'000'000);
}

Result<Picture> decode(const QByteArray &bytes, const QString &name)
{
    setAllocationLimitOnce();
    const QByteArray head = bytes.left(64);
    const QByteArray type = sniffType(head);
    if (type == "emf")
        return readEmfPicture(bytes, name);
    if (type == "wmf")
        return readWmfPicture(bytes, name);
    if (type.isEmpty())
        return Status::error(QStringLiteral("%1: not a picture file of a supported type "
                                            "(JPEG, BMP, PNG, GIF, ICO or PPM)")
                                 .arg(name));

    if (const auto size = claimedSize(bytes, type)) {
        const auto [w, h] = *size;
        if (w <= 0 || h <= 0)
            return Status::error(QStringLiteral("%1: the picture has no pixels").arg(name));
        // Divide rather than multiply: a PNG header holds 32-bit sizes, whose product overflows.
        if (w > kMaxPicturePixels / h)
            return Status::error(tooLarge(name, w, h));
    }

    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, type);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return Status::error(QStringLiteral("%1: the file is damaged or not a picture of type %2")
                                 .arg(name, QString::fromLatin1(type.toUpper())));
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.isEmpty())
            return Status::error(QStringLiteral("%1: the picture has no pixels").arg(name));
        if (qint64(size.width()) * size.height() > kMaxPicturePixels)
            return Status::error(tooLarge(name, size.width(), size.height()));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return Status::error(
            QStringLiteral("%1: the file is damaged or incomplete; the picture cannot be read (%2)")
                .arg(name, reader.errorString()));
    if (qint64(image.width()) * image.height() > kMaxPicturePixels)
        return Status::error(QStringLiteral("%1: the picture is too large").arg(name));
    if (image.hasAlphaChannel()) {
        // Transparent parts show as white, as on a white page.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QImage src = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < src.height(); ++y) {
            const QRgb *s = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            QRgb *d = reinterpret_cast<QRgb *>(flat.scanLine(y));
            for (int x = 0; x < src.width(); ++x) {
                const int a = qAlpha(s[x]);
                auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                d[x] = qRgb(mix(qRed(s[x])), mix(qGreen(s[x])), mix(qBlue(s[x])));
            }
        }
        image = flat;
    }
    return Picture::fromImage(image);
}

} // namespace

Result<Picture> readPictureFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return Status::error(QStringLiteral("%1: the file does not exist").arg(path));
    if (QFileInfo(path).isDir())
        return Status::error(QStringLiteral("%1: is a folder, not a picture file").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(QStringLiteral("%1: cannot open the file (%2)").arg(path, file.errorString()));
    if (file.size() > kMaxPictureFileBytes)
        return Status::error(
            QStringLiteral("%1: the file is too large to be a picture the program reads").arg(path));
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return Status::error(
            QStringLiteral("%1: the file cannot be read (%2)").arg(path, file.errorString()));
    return decode(bytes, path);
}

Result<Picture> readPictureData(const QByteArray &bytes, const QString &nameForMessages)
{
    return decode(bytes, nameForMessages);
}

std::optional<PictureFormat> formatForPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return PictureFormat::Jpeg;
    if (suffix == QLatin1String("bmp"))
        return PictureFormat::Bmp;
    if (suffix == QLatin1String("png"))
        return PictureFormat::Png;
    return std::nullopt;
}

Status writePictureFile(const QString &path, const Picture &picture, PictureFormat format, int jpegQuality)
{
    if (picture.isEmpty())
        return Status::error(QStringLiteral("%1: there is no picture to save").arg(path));
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        const char *type = format == PictureFormat::Jpeg  ? "jpeg"
                           : format == PictureFormat::Bmp ? "bmp"
                                                          : "png";
        QImageWriter writer(&buffer, type);
        if (format == PictureFormat::Jpeg)
            writer.setQuality(jpegQuality);
        // The JPEG encoder converts row by row from our own pixels; the others get one
        // 24-bit copy in their order (24-bit BMP and PNG).
        const QImage shared(picture.row(0), picture.width(), picture.height(), qsizetype(picture.rowBytes()),
                            QImage::Format_BGR888);
        const QImage image =
            format == PictureFormat::Jpeg ? shared : shared.convertToFormat(QImage::Format_RGB888);
        if (!writer.write(image))
            return Status::error(
                QStringLiteral("%1: the picture cannot be encoded (%2)").arg(path, writer.errorString()));
    }
    if (const Status written = writeFileAtomically(path, encoded); !written)
        return Status::error(QStringLiteral("%1: cannot write the file (%2)").arg(path, written.message()));
    return Status::ok();
}

Status writePictureFile(const QString &path, const Picture &picture, int jpegQuality)
{
    const auto format = formatForPath(path);
    if (!format)
        return Status::error(QStringLiteral("%1: unknown picture type; use .jpg, .bmp or .png").arg(path));
    return writePictureFile(path, picture, *format, jpegQuality);
}

} // namespace tg::raster
