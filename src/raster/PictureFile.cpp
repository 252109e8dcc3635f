#include "raster/PictureFile.h"

#include "metafile/Metafile.h"
#include "raster/AtomicFile.h"
#include "raster/BoundedRead.h"
#include "raster/Jpeg.h"
#include "raster/PictureInspection.h"
#include "raster/PictureEncoders.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstring>
#include <mutex>
#include <vector>

namespace tg::raster {

static_assert(metafile::kMaxPixels == kMaxPicturePixels, "metafiles are drawn within the picture budget");

namespace {

// Every type the reader takes, once: the open dialogs and the messages are made from this.
struct PictureType
{
    const char *name;
    const char *description;
    const char *patterns;
};

const PictureType kPictureTypes[] = {
    {"JPEG", "JPEG Image File", "*.jpg;*.jpeg"},
    {"BMP", "Bitmaps", "*.bmp"},
    {"PNG", "Portable Network Graphics", "*.png"},
    {"GIF", "CompuServe Bitmaps", "*.gif"},
    {"ICO", "Icons", "*.ico"},
    {"PPM", "Portable Anymaps", "*.ppm;*.pgm;*.pbm;*.pnm"},
    {"TIFF", "TIFF Images", "*.tif;*.tiff"},
    {"WebP", "WebP Images", "*.webp"},
    {"EMF", "Enhanced Metafiles", "*.emf"},
    {"WMF", "Metafiles", "*.wmf"},
};

} // namespace

QStringList openPictureFilters()
{
    QStringList all;
    QStringList filters;
    for (const PictureType &t : kPictureTypes) {
        all << QString::fromLatin1(t.patterns);
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(t.description), QLatin1String(t.patterns));
    }
    filters.prepend(QStringLiteral("All (%1)").arg(all.join(QLatin1Char(';'))));
    return filters;
}

QString supportedPictureTypes()
{
    QStringList names;
    for (const PictureType &t : kPictureTypes)
        names << QString::fromLatin1(t.name);
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

namespace {

// The types the program offers; Qt may have plugins for many more, some of
// which hand the file to other programs, so everything else is refused.

void setAllocationLimitOnce()
{
    static std::once_flag once;
    // Enough for the largest picture we accept as 32-bit pixels, with room for a decoder's copy.
    std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

// ---- what the decoders say -------------------------------------------------------------------

// libjpeg reports corrupt or missing data as a warning and fills in grey; Qt passes the warning
// on as a log message. A handler installed once (chained to whatever handler came before, so
// the program's own handling stays) collects them for the decode running on the same thread.
// Should a handler be installed later without chaining, only these notes are lost: the
// structure checks still find cut files.
thread_local QStringList *t_decoderWarnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void collectDecoderWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_decoderWarnings && type == QtWarningMsg && context.category &&
        qstrncmp(context.category, "qt.gui.imageio", 14) == 0)
        t_decoderWarnings->append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

class DecoderWarnings
{
public:
    DecoderWarnings()
    {
        static std::once_flag once;
        std::call_once(once, [] { g_previousHandler = qInstallMessageHandler(collectDecoderWarnings); });
        m_outer = t_decoderWarnings;
        t_decoderWarnings = &m_messages;
    }
    ~DecoderWarnings() { t_decoderWarnings = m_outer; }
    DecoderWarnings(const DecoderWarnings &) = delete;
    DecoderWarnings &operator=(const DecoderWarnings &) = delete;

    /// The first warning that says pixel data is missing or corrupt; benign ones (an unusual
    /// colour profile, an unknown revision) do not count.
    QString damage() const
    {
        for (const QString &m : m_messages)
            if (m.contains(QLatin1String("Corrupt JPEG data"), Qt::CaseInsensitive) ||
                m.contains(QLatin1String("Premature end"), Qt::CaseInsensitive))
                return m.trimmed();
        return QString();
    }

private:
    QStringList m_messages;
    QStringList *m_outer = nullptr;
};

// ---- decoding --------------------------------------------------------------------------------

QString tooLarge(const QString &name, qint64 w, qint64 h)
{
    return QStringLiteral(
               "%1: the picture is too large (%2 x %3 pixels; at most %4 million pixels are allowed)")
        .arg(name)
        .arg(w)
        .arg(h)
        .arg(kMaxPicturePixels / 1'000'000);
}

QString damagedNote(const QString &name, const QString &why)
{
    return QStringLiteral("%1: the file is damaged (%2); the picture may be incomplete").arg(name, why);
}

struct Decoded
{
    QImage image;
    bool complete = false; ///< the decoder said it read everything
};

/// One decode. With a prepared picture of the right size and format the decoders write into it
/// instead of allocating their own; whatever they do not reach keeps the prepared bytes.
Decoded decodeOnce(const QByteArray &bytes, const QByteArray &type, QImage prepared = QImage())
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, type);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    Decoded d;
    d.image = std::move(prepared);
    d.complete = reader.read(&d.image);
    return d;
}

QImage filledLike(const QImage &like, uchar byte)
{
    QImage image(like.size(), like.format());
    if (!image.isNull())
        std::memset(image.bits(), byte, size_t(image.sizeInBytes()));
    return image;
}

// The meaningful bytes of a row are equal (the last byte's unused bits do not count).
bool sameRow(const QImage &a, const QImage &b, int y)
{
    const qint64 bits = qint64(a.width()) * a.depth();
    const qsizetype whole = qsizetype(bits / 8);
    const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
    if (std::memcmp(p, q, size_t(whole)) != 0)
        return false;
    const int rest = int(bits % 8);
    if (rest == 0)
        return true;
    const uchar mask =
        a.format() == QImage::Format_MonoLSB ? uchar((1u << rest) - 1) : uchar(0xFFu << (8 - rest));
    return ((p[whole] ^ q[whole]) & mask) == 0;
}

/**
 * For a file the decoder could not read to its end: which rows did it leave untouched? The
 * file is decoded twice more into pictures filled with 0x00 and 0xFF; a row that differs
 * between them was never written. nullopt when the decoder would not write into the prepared
 * pictures, so that what it left cannot be told.
 */
std::optional<std::pair<QImage, std::vector<bool>>>
decodeMarkingMissingRows(const QByteArray &bytes, const QByteArray &type, const QImage &first)
{
    QImage low = filledLike(first, 0x00), high = filledLike(first, 0xFF);
    if (low.isNull() || high.isNull())
        return std::nullopt;
    const uchar *lowBits = low.constBits(), *highBits = high.constBits();
    Decoded a = decodeOnce(bytes, type, std::move(low));
    Decoded b = decodeOnce(bytes, type, std::move(high));
    if (a.image.constBits() != lowBits || b.image.constBits() != highBits || a.image.size() != first.size() ||
        b.image.size() != first.size() || a.image.format() != b.image.format())
        return std::nullopt;
    std::vector<bool> missing(size_t(first.height()), false);
    for (int y = 0; y < first.height(); ++y)
        missing[size_t(y)] = !sameRow(a.image, b.image, y);
    return std::pair<QImage, std::vector<bool>>(std::move(a.image), std::move(missing));
}

Picture toPicture(QImage image)
{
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

Result<PictureRead> decode(const QByteArray &bytes, const QString &name)
{
    setAllocationLimitOnce();
    const QByteArray type = inspect::sniffType(bytes.left(64));
    if (type == "emf" || type == "wmf") {
        // A metafile is drawn whole or refused: a record that does not fit its size refuses the file.
        const metafile::Drawing drawn = type == "emf" ? metafile::drawEmf(bytes, name) : metafile::drawWmf(bytes, name);
        if (!drawn)
            return Status::error(drawn.refusal);
        return PictureRead{Picture::fromImage(drawn.image), QString()};
    }
    if (type.isEmpty())
        return Status::error(QStringLiteral("%1: not a picture file of a supported type (%2)")
                                 .arg(name, supportedPictureTypes()));

    // The header's word, before any decoder allocates for it.
    const auto claim = inspect::claimedSize(bytes, type);
    if (claim) {
        if (claim->width <= 0 || claim->height <= 0)
            return Status::error(QStringLiteral("%1: the picture has no pixels").arg(name));
        // Divide rather than multiply: a PNG header holds 32-bit sizes, whose product overflows.
        if (claim->width > kMaxPicturePixels / claim->height)
            return Status::error(tooLarge(name, claim->width, claim->height));
    }
    // A small file must not make a large picture out of nothing.
    if (const auto data = inspect::uncompressedDataLength(bytes, type);
        data && data->present < data->needed / 2)
        return Status::error(QStringLiteral("%1: the file is damaged: it holds %2 bytes of pixel data where "
                                            "its header promises %3")
                                 .arg(name)
                                 .arg(data->present)
                                 .arg(data->needed));
    if (const QString refused = inspect::refusal(bytes, type); !refused.isEmpty())
        return Status::error(QStringLiteral("%1: the file is damaged: %2").arg(name, refused));
    QString damage = inspect::structuralDamage(bytes, type);

    // A sound JPEG whose size the header gave goes straight into our rows, without asking Qt's
    // plugins (which loads every one of them). Anything the fast decoder does not take whole goes the
    // general way, which also finds and names the damage.
    if (type == "jpeg" && damage.isEmpty() && claim)
        if (std::optional<Picture> plain = jpeg::decodeSound(bytes))
            return PictureRead{std::move(*plain), QString()};

    {
        QBuffer device;
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device, type);
        reader.setDecideFormatFromContent(false);
        // TIFF and WebP are read by Qt's image-format plugins, which a system may lack.
        if (!QImageReader::supportedImageFormats().contains(type))
            return Status::error(QStringLiteral("%1: %2 pictures cannot be read on this system (Qt's image "
                                                "format plugins are not installed)")
                                     .arg(name, QString::fromLatin1(type.toUpper())));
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
    }

    Decoded decoded;
    {
        DecoderWarnings warnings;
        decoded = decodeOnce(bytes, type);
        if (damage.isEmpty())
            damage = warnings.damage();
    }
    if (decoded.image.isNull())
        return Status::error(
            QStringLiteral("%1: the file is damaged or incomplete; the picture cannot be read").arg(name));
    if (qint64(decoded.image.width()) * decoded.image.height() > kMaxPicturePixels)
        return Status::error(QStringLiteral("%1: the picture is too large").arg(name));
    if (!decoded.complete && damage.isEmpty())
        damage = QStringLiteral("the decoder stopped before the end of the picture data");

    if (damage.isEmpty())
        return PictureRead{toPicture(std::move(decoded.image)), QString()};
    // libjpeg writes every row, grey where the data ran out, whenever it gets to the end.
    if (type == "jpeg" && decoded.complete)
        return PictureRead{toPicture(std::move(decoded.image)), damagedNote(name, damage)};

    // What the decoder did not reach would be whatever the memory held: find it and paint it grey.
    auto marked = decodeMarkingMissingRows(bytes, type, decoded.image);
    decoded.image = QImage();
    if (!marked)
        return Status::error(
            QStringLiteral("%1: the file is damaged or incomplete; the picture cannot be read (%2)")
                .arg(name, damage));
    Picture picture = toPicture(std::move(marked->first));
    for (int y = 0; y < picture.height(); ++y)
        if (marked->second[size_t(y)])
            std::memset(picture.row(y), 128, picture.rowBytes());
    return PictureRead{std::move(picture), damagedNote(name, damage)};
}

} // namespace

Result<PictureRead> readPicture(const QString &path)
{
    Result<QByteArray> bytes = readRegularFile(path, kMaxPictureFileBytes);
    if (!bytes)
        return Status::error(bytes.message());
    return decode(*bytes, path);
}

Result<PictureRead> readPictureBytes(const QByteArray &bytes, const QString &nameForMessages)
{
    return decode(bytes, nameForMessages);
}

Result<Picture> readPictureFile(const QString &path)
{
    Result<PictureRead> read = readPicture(path);
    if (!read)
        return Status::error(read.message());
    return std::move(read->picture);
}

Result<Picture> readPictureData(const QByteArray &bytes, const QString &nameForMessages)
{
    Result<PictureRead> read = decode(bytes, nameForMessages);
    if (!read)
        return Status::error(read.message());
    return std::move(read->picture);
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
    if (format != PictureFormat::Jpeg) {
        encoded = format == PictureFormat::Png ? encodePng(picture) : encodeBmp(picture);
        if (encoded.isEmpty())
            return Status::error(QStringLiteral("%1: the picture cannot be encoded").arg(path));
    } else {
        encoded = jpeg::encode(picture, jpegQuality);
        if (encoded.isEmpty())
            return Status::error(QStringLiteral("%1: the picture cannot be encoded").arg(path));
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
