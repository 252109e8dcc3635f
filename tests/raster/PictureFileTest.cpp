/*
 * Tests reading and writing pictures through readPictureFile, readPictureData, readPictureBytes
 * and writePictureFile. The inputs are built in code, either encoded with Qt or assembled byte by
 * byte with checksums computed here, and come from a shared corpus on disk when it is present.
 * Reading cases check that content, not the file name, picks the type, and that unsupported types
 * and metafile stubs are refused. They also check that oversized or far too short headers are
 * refused before decoding, and that cut data is refused or returned with a damage note and grey
 * filler. Writing cases check that the extension picks the format, that round trips are exact or
 * close, and that refused or failed writes leave the folder as it was.
 */
#include "raster/PictureFile.h"

#include "RasterTestSupport.h"

#include "support/FileSizeLimit.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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
    // Each channel is a different formula wrapped to 0-255 by the uint8_t cast, so neighbouring
    // pixels and the three channels all differ and a swapped row or channel shows.
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x * 37 + y * 11), uint8_t(y * 53 + x * 5), uint8_t(x * y * 7 + 90)});
    return p;
}

Picture noisy(int w, int h)
{
    return support::noisePicture(w, h);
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
    // Only JPEG and WebP get a quality setting; the other writers keep their defaults.
    if (qstrcmp(type, "jpeg") == 0 || qstrcmp(type, "webp") == 0)
        writer.setQuality(100); // for WebP: lossless
    // A failed write is reported here, but whatever bytes were produced are still returned to the
    // caller.
    EXPECT_TRUE(writer.write(image)) << type << ": " << writer.errorString().toStdString();
    return bytes;
}

void appendBe32(QByteArray &b, quint32 v)
{
    // Most significant byte first, as PNG lengths and checksums need; appendLe32 and appendLe16
    // write the opposite order for the BMP, ICO and GIF fields.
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
    // The final inversion pairs with the all-ones start, as the PNG chunk checksum requires.
    return ~c;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    // The checksum covers the four-byte type and the data but not the length, so the type is put
    // in front of the data before crc32 runs.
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
    // Width and height are written exactly as given, zero and values past any signed range
    // included, so the tests reach the reader's own size checks.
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
    // File size, a reserved word, pixel offset 54 (14-byte file header plus 40-byte info header)
    // and info header size 40 come first; then width, height, one plane and 24 bits per pixel, the
    // last at byte 28.
    appendLe32(b, 54 + 16);
    appendLe32(b, 0);
    appendLe32(b, 54);
    appendLe32(b, 40);
    appendLe32(b, quint32(w));
    appendLe32(b, quint32(h));
    appendLe16(b, 1);
    appendLe16(b, 24);
    // Compression, image size, both resolutions and both palette counts, all zero.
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
    // After the marker come a two-byte length and a precision byte, so offsets 5-6 take the height
    // and 7-8 the width, each high byte first.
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
    // The image's own size repeats the screen size written above.
    appendLe16(b, quint32(w));
    appendLe16(b, quint32(h));
    b += '\0';
    b += '\x02'; // minimum code size: clear = 4, end = 5
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    // Packs 3-bit codes least significant bit first and sends out a byte whenever eight bits are
    // pending; after three codes 9 bits are pending, one byte goes out and 1 bit stays.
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
    // A last partial byte keeps the end code's remaining bits, with zeros above them.
    if (bits > 0)
        data += char(acc & 0xFF);
    // The data is split into sub-blocks of at most 255 bytes, each preceded by its length; the
    // zero length after them ends the image and ';' ends the file.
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
    // The signature lands at byte 40, after the record type, the record size and 32 zero bytes.
    b += " EMF";
    return b + QByteArray(44, '\0');
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only if the whole buffer was written, so a short write fails the calling ASSERT.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, which compares unequal to any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::string str(const QString &s)
{
    return s.toStdString();
}

int maxChannelDifference(const Picture &a, const Picture &b)
{
    // Returns the largest absolute difference in any channel; it reads b at a's coordinates, so
    // callers check that the sizes match first.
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
    // A folder that could not be created stops the test before any path in it is used.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const
    {
        // Hidden entries are listed too, so hidden leftover files also show in the checks for an
        // untouched folder.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Removed with its contents when the fixture ends, so each test starts in an empty folder.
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
            // Index (x + 2y) mod 4 cycles through every palette entry along a row and shifts by
            // two each row; the expected picture is filled from the same indices.
            indices.push_back((x + 2 * y) % 4);
            gifPicture.setPixel(x, y, palette[indices.back()]);
        }

    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *misleadingName;
        Picture expected;
        // The largest channel difference allowed; only the lossy JPEG case, given a smooth
        // gradient, gets any.
        int tolerance;
    } cases[] = {
        {"PNG", encode(image, "png"), "photo.jpg", src, 0},
        {"JPEG", encode(gradient(32, 16).toImage(), "jpeg"), "photo.png", gradient(32, 16), 12},
        {"BMP", encode(image, "bmp"), "photo.gif", src, 0},
        {"ICO", encode(image, "ico"), "photo.bmp", src, 0},
        {"GIF", gif(6, 4, palette, indices), "photo.ico", gifPicture, 0},
        {"TIFF", encode(image, "tiff"), "scan.png", src, 0},
        {"WebP", encode(image, "webp"), "photo.jpeg", src, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each name suggests a type other than the one the bytes hold, so only detection by
        // content can succeed.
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
    // Plain text, empty and one-byte files, a TIFF header followed only by zeros, and text in XPM
    // and XBM form, each under a picture extension; every refusal must name the path.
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
    // Each stub is tried under its own extension and under a picture extension, so the refusal
    // cannot depend on the name.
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
        // Expected in the message as the header states it, in decimal; the top-down BMP's negative
        // height appears as 60000, and 0xC0000000 squared, 9 x 2^60, is past the signed 64-bit
        // maximum of just under 8 x 2^60, yet must still be reported.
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
        // Read from memory with no file, so only this label can name the source in the message.
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("huge.pic"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QLatin1String("huge.pic"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String("too large"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String(c.claimed))) << str(read.message());
    }
}

/// An icon file with one entry holding payload (a PNG, or a BMP without its file header).
QByteArray icoHolding(const QByteArray &payload)
{
    QByteArray b;
    appendLe16(b, 0);
    appendLe16(b, 1);
    appendLe16(b, 1);
    b += QByteArray("\x00\x00\x00\x00", 4); // 256 x 256, as the directory says for large icons
    appendLe16(b, 1);
    appendLe16(b, 32);
    appendLe32(b, quint32(payload.size()));
    // The payload starts at byte 22: the 6-byte directory header (reserved, type 1, one entry)
    // plus the 16-byte entry.
    appendLe32(b, 22);
    return b + payload;
}

/// The info header of a BMP inside an icon: height counts the colour rows and the mask rows.
QByteArray icoBmpClaiming(qint32 w, qint32 h)
{
    QByteArray b;
    appendLe32(b, 40);
    appendLe32(b, quint32(w));
    // A claimed 20000 is written as 40000 here, and the refusal must report the halved 20000.
    appendLe32(b, quint32(2 * h));
    appendLe16(b, 1);
    appendLe16(b, 32);
    for (int i = 0; i < 6; ++i)
        appendLe32(b, 0);
    return b + QByteArray(64, '\x7f');
}

/// A BMP of the given depth whose header claims w x h pixels, followed by dataBytes of data.
QByteArray bmpWithData(qint32 w, qint32 h, int bits, int dataBytes)
{
    QByteArray b("BM");
    // Paletted depths carry 2^bits four-byte entries: 1 bit gives 8 bytes, 8 bits give 1024, and
    // deeper pictures have none.
    const int palette = bits <= 8 ? 4 << bits : 0;
    // File size and pixel offset both count the palette, so the header agrees with the bytes that
    // follow and only the pixel data falls short.
    appendLe32(b, quint32(54 + palette + dataBytes));
    appendLe32(b, 0);
    appendLe32(b, quint32(54 + palette));
    appendLe32(b, 40);
    appendLe32(b, quint32(w));
    appendLe32(b, quint32(h));
    appendLe16(b, 1);
    appendLe16(b, quint32(bits));
    for (int i = 0; i < 6; ++i)
        appendLe32(b, 0);
    return b + QByteArray(palette, '\x40') + QByteArray(dataBytes, '\x7f');
}

// Regression: an icon holding a 16000 x 16000 PNG was decoded (a gigabyte) before it was refused.
TEST(PictureFile, IconHoldingAHugePictureIsRefusedBeforeDecoding)
{
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *claimed;
    } cases[] = {
        {"ICO with a 16000 x 16000 PNG", icoHolding(pngClaiming(16000, 16000)), "16000 x 16000"},
        {"ICO with a PNG a million wide", icoHolding(pngClaiming(1000000, 200)), "1000000 x 200"},
        {"ICO with a 20000 x 20000 BMP", icoHolding(icoBmpClaiming(20000, 20000)), "20000 x 20000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("huge.ico"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QLatin1String("huge.ico"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String("too large"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String(c.claimed))) << str(read.message());
    }

    // Within the budget, an icon holding a PNG still reads.
    const Picture small = patterned(300, 20);
    const Result<Picture> fine =
        readPictureData(icoHolding(encode(small.toImage(), "png")), QStringLiteral("ok.ico"));
    ASSERT_TRUE(fine.isOk()) << str(fine.message());
    EXPECT_EQ(fine.value(), small);
}

// Regression: a BMP claiming 10000 x 10000 pixels with 1,000 bytes of data was decoded into a
// picture of 300 MB.
TEST(PictureFile, UncompressedPictureFarShorterThanItsHeaderIsRefused)
{
    const struct
    {
        const char *what;
        // Each header claims 10000 x 10000, 5000 x 5000 or 4000 x 3000 pixels yet carries at most
        // 1000 bytes of data; the PNM cases also cover header comments, the bitmap form and the
        // text form.
        QByteArray bytes;
    } cases[] = {
        {"BMP 24-bit", bmpWithData(10000, 10000, 24, 1000)},
        {"BMP 24-bit top-down", bmpWithData(10000, -10000, 24, 1000)},
        {"BMP 1-bit", bmpWithData(10000, 10000, 1, 1000)},
        {"BMP 8-bit with no data", bmpWithData(4000, 3000, 8, 0)},
        {"PPM", QByteArray("P6\n10000 10000\n255\n") + QByteArray(1000, '\x7f')},
        {"PGM with comments",
         QByteArray("P5 # scanner\n10000 10000 # size\n255\n") + QByteArray(1000, '\x7f')},
        {"PBM", QByteArray("P4 10000 10000\n") + QByteArray(1000, '\x7f')},
        {"PPM as text", QByteArray("P3 5000 5000 255\n1 2 3 4 5 6\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("short.pic"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QLatin1String("short.pic"))) << str(read.message());
        // The failure must be about damage, so a refusal for size alone would not pass.
        EXPECT_TRUE(read.message().contains(QLatin1String("damaged"))) << str(read.message());
    }

    // Whole pictures of the same kinds read; a slightly short one reads with a note.
    EXPECT_TRUE(readPictureData(bmpWithData(100, 50, 24, 300 * 50), QStringLiteral("whole.bmp")).isOk());
    EXPECT_TRUE(readPictureData(bmpWithData(100, 50, 1, 16 * 50), QStringLiteral("whole.bmp")).isOk());
    const Result<PictureRead> shortish =
        readPictureBytes(bmpWithData(100, 50, 24, 300 * 45), QStringLiteral("shortish.bmp"));
    ASSERT_TRUE(shortish.isOk()) << str(shortish.message());
    EXPECT_TRUE(shortish.value().isDamaged());
}

// Found by fuzzing: a few hundred bytes made the decoders allocate gigabytes (a PNG text chunk
// claiming 2 GB, which libpng allocates and clears before reading) or decode tens of millions of
// pixels (a PBM header with a stray character, which Qt reads past).
TEST(PictureFile, SmallFilesThatWouldMakeDecodersAllocateHugelyAreRefused)
{
    const QByteArray png = encode(patterned(4, 4).toImage(), "png");
    // Signature (8 bytes) plus the IHDR chunk (4 length + 4 type + 13 data + 4 checksum = 25); all
    // that follows is replaced by a chunk claiming 0x70000000 bytes with only 64 bytes behind it.
    const qsizetype afterHeader = 8 + 25;
    QByteArray bigText;
    appendBe32(bigText, 0x70000000u);
    bigText += "tEXt";
    const struct
    {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"PNG with a 1.8 GB text chunk", png.left(afterHeader) + bigText + QByteArray(64, 'x')},
        {"ICO holding that PNG", icoHolding(png.left(afterHeader) + bigText + QByteArray(64, 'x'))},
        {"PBM with a point in its header", QByteArray("P4\n11368.5162H")},
        {"PGM with a letter in its header", QByteArray("P2\n2275J6472\n4 ") + QByteArray(80, '1')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result<Picture> read = readPictureData(c.bytes, QStringLiteral("small.pic"));
        ASSERT_FALSE(read.isOk());
        EXPECT_TRUE(read.message().contains(QLatin1String("small.pic"))) << str(read.message());
        EXPECT_TRUE(read.message().contains(QLatin1String("damaged"))) << str(read.message());
    }
    // A cut PNG whose pixel data runs past the end is only damaged.
    const QByteArray big = encode(noisy(200, 100).toImage(), "png");
    const Result<PictureRead> cut = readPictureBytes(big.left(big.size() / 2), QStringLiteral("cut.png"));
    ASSERT_TRUE(cut.isOk()) << str(cut.message());
    EXPECT_TRUE(cut.value().isDamaged());
}

TEST(PictureFile, RefusesHeadersWithoutPixels)
{
    const struct
    {
        const char *what;
        // Zero in either dimension is refused, although a pixel count of zero is within any
        // budget.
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

// The whole file reads without a note; every cut copy is refused or read with a note, never as
// a whole picture.
void expectCutCopiesNeverReadSilently(const QByteArray &full, const std::string &what, int *damagedReads)
{
    const Result<PictureRead> whole = readPictureBytes(full, QStringLiteral("whole.pic"));
    ASSERT_TRUE(whole.isOk()) << what << ": " << str(whole.message());
    EXPECT_FALSE(whole.value().isDamaged()) << what << ": " << str(whole.value().damage);
    // Four cuts, from one byte short down to a fixed 30 bytes, read under a different label that
    // the note or the message must name.
    for (const qsizetype keep : {full.size() - 1, full.size() * 3 / 4, full.size() / 2, qsizetype(30)}) {
        SCOPED_TRACE(what + " cut to " + std::to_string(keep) + " of " + std::to_string(full.size()) +
                     " bytes");
        const Result<PictureRead> read = readPictureBytes(full.left(keep), QStringLiteral("cut.pic"));
        if (read.isOk()) {
            EXPECT_TRUE(read.value().isDamaged());
            EXPECT_TRUE(read.value().damage.contains(QLatin1String("cut.pic"))) << str(read.value().damage);
            // A damaged read must still carry pixels, not an empty picture.
            EXPECT_FALSE(read.value().picture.isEmpty());
            // Counted only when the note is present, so callers can check that the damaged-read
            // branch ran at all.
            if (read.value().isDamaged())
                ++*damagedReads;
        } else {
            EXPECT_TRUE(read.message().contains(QLatin1String("cut.pic"))) << str(read.message());
            EXPECT_TRUE(read.message().contains(QLatin1String("damaged"))) << str(read.message());
        }
    }
}

// Regression: a truncated JPEG or PNG loaded without a word, its lower part grey.
TEST(PictureFile, TruncatedPictureNeverReadsSilently)
{
    const QImage image = patterned(40, 30).toImage();
    QByteArray ppm = encode(image, "ppm");
    const struct
    {
        const char *what;
        QByteArray full;
    } cases[] = {
        {"PNG", encode(image, "png")},
        {"JPEG", encode(image, "jpeg")},
        {"progressive-free grey JPEG", encode(image.convertToFormat(QImage::Format_Grayscale8), "jpeg")},
        {"BMP", encode(image, "bmp")},
        {"GIF", gif(6, 4, {kBlack, kWhite, kBlack, kWhite}, std::vector<int>(24, 1))},
        {"ICO", encode(image, "ico")},
        {"PPM", ppm},
        {"TIFF", encode(image, "tiff")},
        {"WebP", encode(image, "webp")},
    };
    int damagedReads = 0;
    for (const auto &c : cases)
        expectCutCopiesNeverReadSilently(c.full, c.what, &damagedReads);
    EXPECT_GT(damagedReads, 0) << "no cut copy was read at all; the note is never tested";
}

// The same over real pictures: the collections' test files and the sample photos.
TEST(PictureFileCorpus, TruncatedCopiesNeverReadSilently)
{
    QStringList files;
    // Only suffixes of the types the program offers; other files in the folders are skipped.
    const QStringList offered = {"png", "jpg", "jpeg", "bmp", "gif", "ico", "ppm"};
    for (const QString &folder :
         {corpusFolder("must-load"), QStringLiteral(TREVOGLYN_SHARED_DIR "/samples")}) {
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (offered.contains(QFileInfo(file).suffix().toLower()))
                files << file;
        }
    }
    // Skips rather than fails when neither folder holds a picture, so builds without the corpus
    // still pass.
    if (files.isEmpty())
        GTEST_SKIP() << "no picture corpus at " << TREVOGLYN_SHARED_DIR;
    int damagedReads = 0;
    for (const QString &file : files)
        expectCutCopiesNeverReadSilently(readBytes(file), str(file), &damagedReads);
    EXPECT_GT(damagedReads, 0);
}

// Regression: a truncated BMP read "successfully", the rows it lacked showing whatever the
// memory held before.
TEST(PictureFile, DamagedPictureIsGreyWhereNothingWasDecoded)
{
    const Picture src = patterned(40, 30);
    const QByteArray bmp = encode(src.toImage(), "bmp");
    const Rgb grey{128, 128, 128};
    const auto rowIs = [](const Picture &p, int y, auto expected) {
        for (int x = 0; x < p.width(); ++x)
            if (p.pixel(x, y) != expected(x))
                return false;
        return true;
    };

    // BMP rows run bottom-up: keeping 20 of 30 rows leaves the top 10 to fill.
    const int rowBytes = 40 * 3;
    const Result<PictureRead> b = readPictureBytes(bmp.left(54 + 20 * rowBytes), QStringLiteral("cut.bmp"));
    ASSERT_TRUE(b.isOk()) << str(b.message());
    ASSERT_TRUE(b.value().isDamaged());
    EXPECT_TRUE(b.value().damage.contains(QLatin1String("cut.bmp"))) << str(b.value().damage);
    // Stored rows 1-20 are picture rows 29 down to 10; rows 0-9 were never decoded and must be the
    // grey filler.
    for (int y = 0; y < 30; ++y) {
        if (y < 10)
            EXPECT_TRUE(rowIs(b.value().picture, y, [&](int) { return grey; })) << "BMP row " << y;
        else
            EXPECT_TRUE(rowIs(b.value().picture, y, [&](int x) { return src.pixel(x, y); }))
                << "BMP row " << y;
    }

    // PNG rows run top-down and stop where the data does; the decoder takes the data a chunk at
    // a time, so the picture must not compress into a single one.
    const Picture big = noisy(300, 200);
    const QByteArray png = encode(big.toImage(), "png");
    // 60 % of the bytes; because noise hardly compresses, the decoded rows should land inside the
    // 50-150 window checked below.
    const Result<PictureRead> p = readPictureBytes(png.left(png.size() * 6 / 10), QStringLiteral("cut.png"));
    ASSERT_TRUE(p.isOk()) << str(p.message());
    ASSERT_TRUE(p.value().isDamaged());
    int decodedRows = 0;
    // Counts the leading rows equal to the source, stopping at the first that differs.
    while (decodedRows < 200 &&
           rowIs(p.value().picture, decodedRows, [&](int x) { return big.pixel(x, decodedRows); }))
        ++decodedRows;
    EXPECT_GT(decodedRows, 50);
    EXPECT_LT(decodedRows, 150);
    // The first differing row may be partly decoded, so the grey check starts one row after it.
    for (int y = decodedRows + 1; y < 200; ++y)
        EXPECT_TRUE(rowIs(p.value().picture, y, [&](int) { return grey; })) << "PNG row " << y;
}

TEST(PictureFile, CorruptJpegDataIsReportedEvenWhenTheFileIsWhole)
{
    // Bytes between the last scan and the end marker: the structure is whole, the decoder warns.
    QByteArray jpeg = encode(gradient(32, 16).toImage(), "jpeg");
    ASSERT_TRUE(jpeg.endsWith(QByteArray("\xFF\xD9", 2)));
    jpeg.insert(jpeg.size() - 2, QByteArray("\x12\x34\x56\x78", 4));
    const Result<PictureRead> read = readPictureBytes(jpeg, QStringLiteral("noisy.jpg"));
    ASSERT_TRUE(read.isOk()) << str(read.message());
    EXPECT_TRUE(read.value().isDamaged());
    EXPECT_TRUE(read.value().damage.contains(QLatin1String("noisy.jpg"))) << str(read.value().damage);
    // The decoder's own warning text must be passed through in the note.
    EXPECT_TRUE(read.value().damage.contains(QLatin1String("Corrupt JPEG data"))) << str(read.value().damage);
}

TEST_F(PictureFileTest, MissingFileOrFolderGivesMessageNamingThePath)
{
    const QString missing = path(QStringLiteral("nowhere/absent.png"));
    const Result<Picture> a = readPictureFile(missing);
    ASSERT_FALSE(a.isOk());
    EXPECT_TRUE(a.message().contains(missing)) << str(a.message());

    // A folder whose name ends in a picture extension, so the refusal cannot come from the name.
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
        // Colours after compositing over white, e.g. blue at alpha 128: red and green 255 x
        // 127/255, about 127, blue stays 255; fully transparent pixels give white whatever their
        // colour.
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
            // Within 1, to allow rounding in the blend.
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
        const Result<PictureRead> picture = readPicture(file);
        ++read;
        ASSERT_TRUE(picture.isOk()) << str(picture.message());
        EXPECT_FALSE(picture.value().picture.isEmpty());
        EXPECT_FALSE(picture.value().isDamaged()) << str(picture.value().damage);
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
            // Multiplied in 64 bits so that a large accepted size cannot wrap before the
            // comparison.
            EXPECT_LE(qint64(picture.value().width()) * picture.value().height(), kMaxPicturePixels);
        } else {
            EXPECT_TRUE(picture.message().contains(file)) << str(picture.message());
        }
    }
}

// ---- writing -----------------------------------------------------------------------------------

TEST(PictureFile, FormatFollowsTheExtensionInAnyCase)
{
    // Only the final suffix of the last path component counts, in any letter case: a folder named
    // like a picture or an extension followed by more letters gives no format.
    const struct
    {
        const char *path;
        // std::nullopt marks paths that name no writable format.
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
        // Byte 28 holds the bits per pixel, after 2+4+4+4+4+4+4+2 bytes of file and info header.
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
    // Quality 100 on a smooth gradient must keep each channel within 6 of the source.
    EXPECT_LE(maxChannelDifference(back.value(), src), 6);

    // A low quality loses more and makes a smaller file: the setting reaches the encoder.
    const QString rough = path(QStringLiteral("rough.jpg"));
    const Status r = writePictureFile(rough, patterned(64, 32), 10);
    ASSERT_TRUE(r.isOk()) << str(r.message());
    // Overwrites close.jpg with the same patterned picture at quality 100, so the size comparison
    // differs only in the setting.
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
        // Each case must fail, name its path and leave the folder empty; all cases share one
        // folder, so a leftover from one case would also fail the later ones.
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
    // The second picture has another size, so any remains of the first would show in the
    // read-back.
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
    // An empty picture is refused, and the existing file's bytes stay identical.
    EXPECT_FALSE(writePictureFile(p, Picture()).isOk());
    EXPECT_EQ(readBytes(p), before);
}

TEST_F(PictureFileTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    // 4096 bytes: above each old 8 x 6 file, yet below every new encoding, going by the sizes
    // noted beside the cases.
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
            // Lowered only within this block, so the limit is restored before the assertions read
            // files and before the next case writes its old picture.
            FileSizeLimit limit(kLimit);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file-size limit here";
            s = writePictureFile(p, c.picture);
        }
        ASSERT_FALSE(s.isOk()) << "the write went past the file-size limit and still succeeded";
        EXPECT_TRUE(s.message().contains(p)) << str(s.message());
        // The message must carry the system's text for a file too large, showing that the write
        // error reached the caller.
        EXPECT_TRUE(s.message().contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << str(s.message());
        EXPECT_EQ(readBytes(p), before);
        EXPECT_EQ(entries(), QStringList{QLatin1String(c.name)}) << "temporary files left behind";
        // Removed so that the next case's folder listing holds only its own file.
        QFile::remove(p);
    }
}

} // namespace
} // namespace tg::raster
