#include "raster/Jpeg.h"

#include "RasterTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace tg::raster {
namespace {

Picture throughQt(const QByteArray &bytes)
{
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "jpeg");
    reader.setAutoTransform(false);
    return Picture::fromImage(reader.read().convertToFormat(QImage::Format_RGB32));
}

QByteArray qtJpeg(const QImage &image, int quality, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

Picture noise(int w, int h)
{
    return support::noisePicture(w, h);
}

// The fast decoder must give exactly Qt's pixels for every JPEG it takes, and leave to the general
// reader every file it cannot decode whole (so that reader still names the damage).
TEST(Jpeg, SoundFilesDecodeToQtsPixelsAndDamagedOnesAreLeftToQt)
{
    QList<QByteArray> files;
    for (const QString &folder : {QStringLiteral(TREVOGLYN_SHARED_DIR "/corpus/pictures/must-load"),
                                  QStringLiteral(TREVOGLYN_SHARED_DIR "/corpus/pictures/must-not-crash"),
                                  QStringLiteral(TREVOGLYN_SHARED_DIR "/samples"),
                                  QStringLiteral(TREVOGLYN_DATA_DIR)})
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files)) {
            QFile f(info.filePath());
            if (info.size() < 64 * 1024 * 1024 && f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                if (bytes.startsWith("\xFF\xD8"))
                    files << bytes;
            }
        }
    // Made here: grey, progressive, small odd sizes, the quality extremes.
    const QImage photo = noise(37, 23).toImage();
    files << qtJpeg(photo, 100) << qtJpeg(photo, 1) << qtJpeg(photo, 90, true)
          << qtJpeg(photo.convertToFormat(QImage::Format_Grayscale8), 80) << qtJpeg(noise(1, 1).toImage(), 75);

    int taken = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i));
        const std::optional<Picture> fast = jpeg::decodeSound(files[i]);
        if (!fast)
            continue;
        ++taken;
        const Picture qt = throughQt(files[i]);
        EXPECT_EQ(*fast, qt);
        // Decoded in bands at once: each band passes over the rows before it, mid-MCU too.
        for (int bands : {2, 3, 7})
            EXPECT_EQ(jpeg::decodeSound(files[i], bands), qt) << bands << " bands";
    }
    EXPECT_GE(taken, 8);

    // Cut short, or with its data damaged: the decoder warns, so the file goes the general way,
    // whichever band meets the damage.
    const QByteArray whole = qtJpeg(noise(64, 64).toImage(), 95);
    ASSERT_TRUE(jpeg::decodeSound(whole));
    QByteArray corrupt = whole;
    corrupt.insert(whole.size() / 2, QByteArray("\xFF\xD9\xFF\xD0", 4));
    for (int bands : {1, 2, 3}) {
        EXPECT_FALSE(jpeg::decodeSound(whole.left(whole.size() / 2), bands)) << bands << " bands";
        EXPECT_FALSE(jpeg::decodeSound(whole.left(400), bands)) << bands << " bands";
        EXPECT_FALSE(jpeg::decodeSound(corrupt, bands)) << bands << " bands";
    }
    EXPECT_FALSE(jpeg::decodeSound(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_FALSE(jpeg::decodeSound(QByteArray()));
}

// Results written as JPEG must stay byte for byte what Qt's writer made of them.
TEST(Jpeg, EncodesTheBytesQtsWriterMakes)
{
    for (const Picture &p : {noise(1, 1), noise(37, 23), noise(300, 17), Picture(16, 16, Rgb{10, 200, 30})})
        for (int quality : {100, 95, 75, 1}) {
            SCOPED_TRACE(std::to_string(p.width()) + "x" + std::to_string(p.height()) + " quality " +
                         std::to_string(quality));
            EXPECT_EQ(jpeg::encode(p, quality), qtJpeg(p.toImage(), quality));
        }
    EXPECT_TRUE(jpeg::encode(Picture(), 100).isEmpty());
}

// Bands of rows coded at once and joined must give the same bytes as one coder for the whole picture:
// joins at every bit offset, the DC carried from band to band, long zero runs, 0xFF bytes, a bottom
// that is not a whole MCU row, and more bands asked for than there are MCU rows.
TEST(Jpeg, BandsCodedAtOnceGiveTheBytesOfOneCoder)
{
    // Smooth tones with a few sharp edges: runs of zeros of every length between the coefficients.
    Picture smooth(203, 117);
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x)
            smooth.setPixel(
                x, y, Rgb{uint8_t(x + y), uint8_t((x * 7) % 251), uint8_t(x > 120 && y > 40 ? 250 : 3 * y)});
    for (const Picture &p : {noise(300, 170), smooth, noise(17, 40), Picture(640, 33, Rgb{255, 255, 255})})
        for (int quality : {100, 90, 30}) {
            const QByteArray qt = qtJpeg(p.toImage(), quality);
            for (int bands : {1, 2, 3, 7, 500}) {
                SCOPED_TRACE(std::to_string(p.width()) + "x" + std::to_string(p.height()) + " quality " +
                             std::to_string(quality) + " bands " + std::to_string(bands));
                EXPECT_EQ(jpeg::encode(p, quality, bands), qt);
            }
        }
    // A picture big enough for a band per core by itself.
    const Picture big = support::noisePicture(1300, 900, 7);
    EXPECT_EQ(jpeg::encode(big, 100), qtJpeg(big.toImage(), 100));
}

} // namespace
} // namespace tg::raster
