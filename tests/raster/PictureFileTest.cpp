#include "raster/PictureFile.h"

#include "support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace tg::raster {
namespace {

using tg::test::FileSizeLimit;

// ---- small fixtures made in code -------------------------------------------------------------

Picture patterned(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x * 37 + y * 11), uint8_t(y * 53 + x * 5), uint8_t(x * y * 7 + 90)});
    return p;
}

/// Smooth, so that a lossy encoder has little to lose.
Picture gradient(int w, int h)
{
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), 128});
    return p;
}

QByteArray encode(const QImage &image, const char *type)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type);
    if (qstrcmp(type, "jpeg") == 0)
        writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << type << ": " << writer.errorString().toStdString();
    return bytes;
}

void appendBe32(QByteArray &b, quint32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.append(char(v >> s));
}

void appendLe32(QByteArray &b, quint32 v)
{
    for (int s = 0; s < 32; s += 8)
        b.append(char(v >> s));
}

void appendLe16(QByteArray &b, quint32 v)
{
    b.append(char(v));
    b.append(char(v >> 8));
}

quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray body(type);
    body += data;
    QByteArray out;
    appendBe32(out, quint32(data.size()));
    out += body;
    appendBe32(out, crc32(body));
    return out;
}

/// A PNG whose header (with a correct checksum) claims w x h RGB pixels; the data is a token.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray ihdr;
    appendBe32(ihdr, w);
    appendBe32(ihdr, h);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + pngChunk("IEND", {});
}

/// A 24-bit BMP whose header claims w x h pixels (negative h: top-down); the data is a token.
QByteArray bmpClaiming(qint32 w, qint32 h)
{
    QByteArray b("BM");
    appendLe32(b, 54 + 16);
    appendLe32(b, 0);
    appendLe32(b, 54);
    appendLe32(b, 40);
    appendLe32(b, quint32(w));
    appendLe32(b, quint32(h));
    appendLe16(b, 1);
    appendLe16(b, 24);
    for (int i = 0; i < 6; ++i)
        appendLe32(b, 0);
    return b + QByteArray(16, '\x7f');
}

/// A real 8 x 8 JPEG whose frame header is changed to claim w x h pixels.
QByteArray jpegClaiming(quint16 w, quint16 h)
{
    QByteArray bytes = encode(patterned(8, 8).toImage(), "jpeg");
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(sof, 0) << "no baseline frame header";
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w);
    return bytes;
}

/**
 * A GIF with a four-colour palette, hand-made because Qt reads GIF but does
 * not write it. Every pixel is sent as a clear code and a literal, so the
 * codes stay three bits wide and no compression is needed.
 */
QByteArray gif(int w, int h, const Rgb (&palette)[4], const std::vector<int> &indices, int transparent = -1)
{
    QByteArray b("GIF89a");
    appendLe16(b, quint32(w));
    appendLe16(b, quint32(h));
    b += QByteArray("\x91\x00\x00", 3); // global palette of 4 entries
    for (const Rgb c : palette) {
        b += char(c.r);
        b += char(c.g);
        b += char(c.b);
    }
    if (transparent >= 0)
        b += QByteArray("\x21\xF9\x04\x01\x00\x00", 6) + char(transparent) + '\0';
    b += QByteArray("\x2C\x00\x00\x00\x00", 5);
    appendLe16(b, quint32(w));
    appendLe16(b, quint32(h));
    b += '\0';
    b += '\x02'; // minimum code size: clear = 4, end = 5
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    const auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    for (const int i : indices) {
        put(4);
        put(i);
    }
    put(5);
    if (bits > 0)
        data += char(acc & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        b += char(block.size());
        b += block;
    }
    b += '\0';
    b += ';';
    return b;
}

QByteArray wmfPlaceable()
{
    QByteArray b("\xD7\xCD\xC6\x9A", 4);
    b += QByteArray(18, '\0');                      // rest of the placeable header
    b += QByteArray("\x01\x00\x09\x00\x00\x03", 6); // standard header follows
    return b + QByteArray(12, '\0');
}

QByteArray wmfStandard()
{
    return QByteArray("\x01\x00\x09\x00\x00\x03", 6) + QByteArray(12, '\0');
}

QByteArray emf()
{
    QByteArray b;
    appendLe32(b, 1);  // EMR_HEADER
    appendLe32(b, 88); // record size
    b += QByteArray(32, '\0');
    b += " EMF";
    return b + QByteArray(44, '\0');
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string str(const QString &s)
{
    return s.toStdString();
}

int maxChannelDifference(const Picture &a, const Picture &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Rgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
        }
    return worst;
}

class PictureFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QTemporaryDir m_dir;
};

QString corpusFolder(const char *name)
{
    return QStringLiteral(TREVOGLYN_SHARED_DIR "/corpus/pictures/") + QLatin1String(name);
}

// ---- reading -----------------------------------------------------------------------------------

TEST_F(PictureFileTest, ReadsEachOfferedTypeByContentWhateverTheName)
{
    const Picture src = patterned(13, 7); // odd width: BMP rows are padded
    const QImage image = src.toImage();
    constexpr Rgb palette[4] = {Rgb{255, 0, 0}, Rgb{0, 128, 0}, Rgb{10, 20, 250}, kWhite};
    std::vector<int> indices;
    Picture gifPicture(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            indices.push_back((x + 2 * y) % 4);
            gifPicture.setPixel(x, y, palette[indices.back()]);
        }

    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *misleadingName;
        Picture expected;
        int tolerance;
    } cases[] = {
        {"PNG", encode(image, "png"), "photo.jpg", src, 0},
        {"JPEG", encode(gradient(32, 16).toImage(), "jpeg"), "photo.png", gradient(32, 16), 12},
        {"BMP", encode(image, "bmp"), "photo.gif", src, 0},
        {"ICO", encode(image, "ico"), "photo.bmp", src, 0},
        {"GIF", gif(6, 4, palette, indices), "photo.ico", gifPicture, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBytes(path(c.misleadingName), c.bytes));
        const Result<Picture> read = readPictureFile(path(c.misleadingName));
        ASSERT_TRUE(read.isOk()) << str(read.message());
        ASSERT_EQ(read.value().width(), c.expected.width());
        ASSERT_EQ(read.value().height(), c.expected.height());
        EXPECT_LE(maxChannelDifference(read.value(), c.expected), c.tolerance);

        // The same bytes from memory give the same picture.
        const Result<Picture> fromMemory = readPictureData(c.bytes, QStringLiteral("carried"));
        ASSERT_TRUE(fromMemory.isOk()) << str(fromMemory.message());
        EXPECT_EQ(fromMemory.value(), read.value());
    }
}

TEST_F(PictureFileTest, RefusesWhatIsNotAnOfferedPictureType)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"notes.png", "This is a text file, not a picture.\n"},
        {"empty.jpg", ""},
        {"tiny.bmp", "B"},
        {"scan.bmp", QByteArray("II*\0\x08\0\0\0", 8) + QByteArray(64, '\0')}, // TIFF
        {"icon.png", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #FF0000\", \"a\"};\n"},
        {"bits.gif", "#define x_width 8\n#define x_height 1\nstatic char x_bits[] = {0x01};\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QLatin1String(c.name));
        ASSERT_TRUE(writeBytes(p, c.bytes));
        const Result<Picture> read = readPictureFile(p);
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(p)) << str(read.message());
    }
}

// Headers that name no picture at all (zero frames and boxes, nothing after the header).
TEST_F(PictureFileTest, RefusesMetafileStubsNamingTheFile)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"drawing.wmf", wmfPlaceable()},   {"drawing.emf", emf()},
        {"plain.wmf", wmfStandard()},      {"disguised.png", emf()},
        {"disguised.jpg", wmfPlaceable()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QLatin1String(c.name));
        ASSERT_TRUE(writeBytes(p, c.bytes));
        const Result<Picture> read = readPictureFile(p);
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(p)) << str(read.message());
    }
}

TEST(PictureFile, RefusesHeadersClaimingTooManyPixelsBeforeDecoding)
{
    // The pixel data is a token: had the decoder been started, the message would be about damage, not size.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *claimed;
    } cases[] = {
        {"PNG 60000 x 60000", pngClaiming(60000, 60000), "60000 x 60000"},
        {"PNG just above the budget", pngClaiming(10001, 10000), "10001 x 10000"},
        {"PNG a million wide", pngClaiming(1000000, 101), "1000000 x 101"},
        {"PNG with the largest sizes its header holds", pngClaiming(0xFFFFFFFFu, 0xFFFFFFFFu),
         "4294967295 x 4294967295"},
        {"PNG whose pixel count overflows 64 bits", pngClaiming(0xC0000000u, 0xC0000000u),
         "3221225472 x 3221225472"},
        {"BMP 60000 x 60000", bmpClaiming(60000, 60000), "60000 x 60000"},
        {"BMP just above the budget", bmpClaiming(10001, 10000), "10001 x 10000"},
        {"BMP top-down 60000 x 60000", bmpClaiming(60000, -60000), "60000 x 60000"},
        {"JPEG 60000 x 60000", jpegClaiming(60000, 60000), "60000 x 60000"},
        {"GIF 60000 x 60000", gif(60000, 60000, {kBlack, kWhite, kBlack, kWhite}, {}), "60000 x 60000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("huge.pic"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QLatin1String("huge.pic"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String("too large"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String(c.claimed))) << str(read.message());
    }
}

TEST(PictureFile, RefusesHeadersWithoutPixels)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"PNG zero width", pngClaiming(0, 10)},
        {"PNG zero height", pngClaiming(10, 0)},
        {"BMP zero width", bmpClaiming(0, 10)},
        {"BMP zero height", bmpClaiming(10, 0)},
        {"GIF zero size", gif(0, 0, {kBlack, kBlack, kBlack, kBlack}, {})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("flat.pic"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QLatin1String("flat.pic"))) << str(read.message());
    }
}

TEST(PictureFile, TruncatedFileIsRefusedClearlyOrReadWhole)
{
    const QImage image = patterned(40, 30).toImage();
    const struct
    {
        const char *what;
        QByteArray full;
        int width;
    } cases[] = {
        {"PNG", encode(image, "png"), 40},
        {"JPEG", encode(image, "jpeg"), 40},
        {"BMP", encode(image, "bmp"), 40},
        {"GIF", gif(6, 4, {kBlack, kWhite, kBlack, kWhite}, std::vector<int>(24, 1)), 6},
        {"ICO", encode(image, "ico"), 40},
    };
    for (const auto &c : cases) {
        for (const qsizetype keep : {c.full.size() / 2, qsizetype(30), qsizetype(8)}) {
            SCOPED_TRACE(std::string(c.what) + " cut to " + std::to_string(keep) + " bytes");
            const Result<Picture> read = readPictureData(c.full.left(keep), QStringLiteral("cut.pic"));
            if (read.isOk()) {
                // Decoders may fill in what is missing; the picture must still have its full size.
                EXPECT_FALSE(read.value().isEmpty());
                EXPECT_EQ(read.value().width(), c.width);
            } else {
                EXPECT_TRUE(read.message().contains(QLatin1String("cut.pic"))) << str(read.message());
                EXPECT_TRUE(read.message().contains(QLatin1String("damaged"))) << str(read.message());
            }
        }
    }
}

TEST_F(PictureFileTest, MissingFileOrFolderGivesMessageNamingThePath)
{
    const QString missing = path(QStringLiteral("nowhere/absent.png"));
    const Result<Picture> a = readPictureFile(missing);
    ASSERT_FALSE(a.isOk());
    EXPECT_TRUE(a.message().contains(missing)) << str(a.message());

    const QString folder = path(QStringLiteral("pictures.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const Result<Picture> b = readPictureFile(folder);
    ASSERT_FALSE(b.isOk());
    EXPECT_TRUE(b.message().contains(folder)) << str(b.message());
    EXPECT_TRUE(b.message().contains(QLatin1String("folder"))) << str(b.message());
}

TEST(PictureFile, TransparentPixelsAreCompositedOnWhite)
{
    QImage argb(4, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(0, 0, 0, 0));       // transparent black
    argb.setPixel(1, 0, qRgba(255, 0, 0, 0));     // transparent red
    argb.setPixel(2, 0, qRgba(200, 40, 10, 255)); // opaque
    argb.setPixel(3, 0, qRgba(0, 0, 255, 128));   // half-transparent blue
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(10, 20, 30)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);

    const struct
    {
        const char *what;
        QByteArray bytes;
        std::vector<Rgb> expected;
    } cases[] = {
        {"PNG with alpha", encode(argb, "png"), {kWhite, kWhite, Rgb{200, 40, 10}, Rgb{127, 127, 255}}},
        {"PNG palette with a transparent entry", encode(indexed, "png"), {kWhite, Rgb{10, 20, 30}}},
        {"GIF with a transparent index",
         gif(3, 1, {kBlack, Rgb{0, 200, 0}, kBlack, kBlack}, {0, 1, 2}, 2),
         {kBlack, Rgb{0, 200, 0}, kWhite}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("clear.png"));
        ASSERT_TRUE(read.isOk()) << str(read.message());
        ASSERT_EQ(read.value().width(), int(c.expected.size()));
        for (int x = 0; x < int(c.expected.size()); ++x) {
            const Rgb got = read.value().pixel(x, 0), want = c.expected[size_t(x)];
            EXPECT_NEAR(got.r, want.r, 1) << "pixel " << x;
            EXPECT_NEAR(got.g, want.g, 1) << "pixel " << x;
            EXPECT_NEAR(got.b, want.b, 1) << "pixel " << x;
        }
    }
}

// ---- the shared corpus -------------------------------------------------------------------------

TEST(PictureFileCorpus, EveryPictureThatMustLoadReads)
{
    const QString folder = corpusFolder("must-load");
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no picture corpus at " << str(folder);
    // The folder also holds the collections' notes and decoder reference output; only the
    // types the program offers are read.
    const QStringList offered = {"png", "jpg", "jpeg", "bmp", "gif", "ico", "ppm"};
    int read = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!offered.contains(QFileInfo(file).suffix().toLower()))
            continue;
        SCOPED_TRACE(str(file));
        const Result<Picture> picture = readPictureFile(file);
        ++read;
        ASSERT_TRUE(picture.isOk()) << str(picture.message());
        EXPECT_FALSE(picture.value().isEmpty());
    }
    EXPECT_GT(read, 0) << "the corpus folder holds no picture of an offered type";
}

TEST(PictureFileCorpus, DamagedAndHostilePicturesAreReadOrRefusedWithMessage)
{
    const QString folder = corpusFolder("must-not-crash");
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no picture corpus at " << str(folder);
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        SCOPED_TRACE(str(file));
        const Result<Picture> picture = readPictureFile(file);
        if (picture.isOk()) {
            EXPECT_FALSE(picture.value().isEmpty());
            EXPECT_LE(qint64(picture.value().width()) * picture.value().height(), kMaxPicturePixels);
        } else {
            EXPECT_TRUE(picture.message().contains(file)) << str(picture.message());
        }
    }
}

// ---- writing -----------------------------------------------------------------------------------

TEST(PictureFile, FormatFollowsTheExtensionInAnyCase)
{
    const struct
    {
        const char *path;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"a.jpg", PictureFormat::Jpeg},
        {"/x/b.JPG", PictureFormat::Jpeg},
        {"c.jpeg", PictureFormat::Jpeg},
        {"d.JpEg", PictureFormat::Jpeg},
        {"e.bmp", PictureFormat::Bmp},
        {"f.BMP", PictureFormat::Bmp},
        {"g.png", PictureFormat::Png},
        {"h.PnG", PictureFormat::Png},
        {"dir.png/i.bmp", PictureFormat::Bmp},
        {"j.gif", std::nullopt},
        {"k.tiff", std::nullopt},
        {"noextension", std::nullopt},
        {"l.png.txt", std::nullopt},
        {"m.jpgx", std::nullopt},
        {"dir.png/n", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(formatForPath(QLatin1String(c.path)), c.format);
    }
}

TEST_F(PictureFileTest, WritesTheTypeTheExtensionNames)
{
    const Picture src = patterned(13, 7);
    const struct
    {
        const char *name;
        QByteArray magic;
    } cases[] = {
        {"a.jpg", QByteArray("\xFF\xD8\xFF", 3)},
        {"b.JPEG", QByteArray("\xFF\xD8\xFF", 3)},
        {"c.bmp", "BM"},
        {"d.Bmp", "BM"},
        {"e.png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"f.PNG", QByteArray("\x89PNG\r\n\x1a\n", 8)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QLatin1String(c.name));
        const Status s = writePictureFile(p, src);
        ASSERT_TRUE(s.isOk()) << str(s.message());
        const QByteArray bytes = readBytes(p);
        EXPECT_TRUE(bytes.startsWith(c.magic));
        if (c.magic == "BM") {
            ASSERT_GT(bytes.size(), 30);
            EXPECT_EQ(quint8(bytes[28]), 24) << "BMP files are written with 24 bits per pixel";
        }
    }
}

TEST_F(PictureFileTest, LosslessRoundTripIsExact)
{
    const Picture src = patterned(13, 7);
    for (const char *name : {"round.bmp", "round.png"}) {
        SCOPED_TRACE(name);
        const QString p = path(QLatin1String(name));
        const Status s = writePictureFile(p, src);
        ASSERT_TRUE(s.isOk()) << str(s.message());
        const Result<Picture> back = readPictureFile(p);
        ASSERT_TRUE(back.isOk()) << str(back.message());
        EXPECT_EQ(back.value(), src);
    }
}

TEST_F(PictureFileTest, JpegAtFullQualityIsClose)
{
    const Picture src = gradient(64, 32);
    const QString p = path(QStringLiteral("close.jpg"));
    const Status s = writePictureFile(p, src, 100);
    ASSERT_TRUE(s.isOk()) << str(s.message());
    const Result<Picture> back = readPictureFile(p);
    ASSERT_TRUE(back.isOk()) << str(back.message());
    ASSERT_EQ(back.value().width(), 64);
    ASSERT_EQ(back.value().height(), 32);
    EXPECT_LE(maxChannelDifference(back.value(), src), 6);

    // A low quality loses more and makes a smaller file: the setting reaches the encoder.
    const QString rough = path(QStringLiteral("rough.jpg"));
    const Status r = writePictureFile(rough, patterned(64, 32), 10);
    ASSERT_TRUE(r.isOk()) << str(r.message());
    ASSERT_TRUE(writePictureFile(p, patterned(64, 32), 100).isOk());
    EXPECT_LT(readBytes(rough).size(), readBytes(p).size());
}

TEST_F(PictureFileTest, RefusedWritesCreateNothing)
{
    const Picture src = patterned(8, 6);
    const struct
    {
        const char *what;
        QString path;
        Picture picture;
    } cases[] = {
        {"unknown extension", path(QStringLiteral("x.gif")), src},
        {"no extension", path(QStringLiteral("picture")), src},
        {"missing folder", path(QStringLiteral("absent/x.png")), src},
        {"empty picture", path(QStringLiteral("empty.png")), Picture()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Status s = writePictureFile(c.path, c.picture);
        ASSERT_FALSE(s.isOk());
        EXPECT_TRUE(s.message().contains(c.path)) << str(s.message());
        EXPECT_TRUE(entries().isEmpty()) << str(entries().join(QLatin1Char(' ')));
    }
}

TEST_F(PictureFileTest, ReplacingAFileLeavesOnlyTheNewPicture)
{
    const QString p = path(QStringLiteral("result.png"));
    ASSERT_TRUE(writePictureFile(p, patterned(8, 6)).isOk());
    const Picture second = patterned(11, 3);
    const Status s = writePictureFile(p, second);
    ASSERT_TRUE(s.isOk()) << str(s.message());
    const Result<Picture> back = readPictureFile(p);
    ASSERT_TRUE(back.isOk()) << str(back.message());
    EXPECT_EQ(back.value(), second);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("result.png")}) << "temporary files left behind";
}

TEST_F(PictureFileTest, EmptyPictureKeepsTheExistingFile)
{
    const QString p = path(QStringLiteral("keep.bmp"));
    ASSERT_TRUE(writePictureFile(p, patterned(8, 6)).isOk());
    const QByteArray before = readBytes(p);
    EXPECT_FALSE(writePictureFile(p, Picture()).isOk());
    EXPECT_EQ(readBytes(p), before);
}

Picture noisy(int w, int h)
{
    Picture p(w, h);
    uint32_t s = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1664525u + 1013904223u;
            p.setPixel(x, y, Rgb{uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8)});
        }
    return p;
}

TEST_F(PictureFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    constexpr rlim_t kLimit = 4096;
    const Picture old = patterned(8, 6);
    // Encoded sizes well past the limit, small and large: a short buffered write must fail as
    // surely as a large direct one.
    const struct
    {
        const char *name;
        Picture picture;
    } cases[] = {
        {"small.bmp", noisy(40, 40)},  // about 5 kB
        {"medium.png", noisy(60, 60)}, // about 11 kB
        {"large.bmp", noisy(200, 200)},
        {"large.png", noisy(200, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QLatin1String(c.name));
        ASSERT_TRUE(writePictureFile(p, old).isOk());
        const QByteArray before = readBytes(p);
        ASSERT_LT(before.size(), qsizetype(kLimit));

        Status s = Status::ok();
        {
            FileSizeLimit limit(kLimit);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file-size limit here";
            s = writePictureFile(p, c.picture);
        }
        ASSERT_FALSE(s.isOk()) << "the write went past the file-size limit and still succeeded";
        EXPECT_TRUE(s.message().contains(p)) << str(s.message());
        EXPECT_EQ(readBytes(p), before);
        EXPECT_EQ(entries(), QStringList{QLatin1String(c.name)}) << "temporary files left behind";
        QFile::remove(p);
    }
}

} // namespace
} // namespace tg::raster
