/*
 * Exercises the AVI writer and reader: every compressor in CodecList writes frames with AviWriter,
 * and readVideoFrames must give them back in order, the right way up and in the right channel
 * order. The frames come from frame(), whose red block moves 8 pixels a frame, so a swapped order,
 * a vertical flip or swapped channels all show at one pixel. A writer is used as create, then
 * append with frames of exactly the created size, then close. Further tests check refusals made
 * before any file exists, the side multiple each compressor demands, and reading cut or junk
 * files.
 */
#include "video/Avi.h"
#include "support/PictureDifference.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tg::video {
namespace {

using raster::Picture;
using raster::Rgb;

// Frame k: a gradient with a red block that moves right by 8 pixels a frame, so order and orientation show.
Picture frame(int k, int w = 96, int h = 64)
{
    // With the default 96 x 64 the gradient stays below 256: red reaches 95 * 2 = 190 and green 63
    // * 3 = 189, while blue (100 + 10k) differs from frame to frame.
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, Rgb{uint8_t(x * 2), uint8_t(y * 3), uint8_t(100 + k * 10)});
    // The block fills rows 4 to 19 and columns 8k to 8k + 15; for k = 7, the last frame used, that
    // is columns 56 to 71, still inside 96.
    for (int y = 4; y < 20; ++y)
        for (int x = 8 * k; x < 8 * k + 16; ++x)
            p.setPixel(x, y, Rgb{230, 20, 20});
    return p;
}

using test::meanDifference;

TEST(Avi, EveryListedCompressorWritesFramesThatReadBackInOrder)
{
    QTemporaryDir dir;
    // The first entry must be MSVC, and a negative codecIndex means the code is not listed.
    const auto &list = CodecList();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().fourcc, QStringLiteral("MSVC"));
    for (const char *needed : {"MJPG", "FMP4", "FFV1", "DIB "})
        EXPECT_GE(codecIndex(QString::fromLatin1(needed)), 0) << needed;
    for (const Compressor &c : list) {
        SCOPED_TRACE(c.fourcc.toStdString());
        // trimmed() drops the trailing space of "DIB ", so that file is named DIB.avi.
        const QString path = dir.filePath(c.fourcc.trimmed() + QStringLiteral(".avi"));
        auto writer = AviWriter::create(path, c.fourcc, QSize(96, 64));
        ASSERT_TRUE(writer.isOk()) << writer.message().toStdString();
        for (int k = 0; k < 6; ++k)
            ASSERT_TRUE((*writer)->append(frame(k)).isOk());
        EXPECT_EQ((*writer)->framesWritten(), 6);
        ASSERT_TRUE((*writer)->close().isOk());
        // Destroys the closed writer before the file is read back, so no writer object is alive
        // during the reading.
        writer->reset();

        VideoFacts facts;
        // Start 0 with count -1 reads to the end; facts receives the frame size and rate.
        auto back = readVideoFrames(path, 0, -1, &facts);
        ASSERT_TRUE(back.isOk()) << back.message().toStdString();
        ASSERT_EQ(back->size(), 6u);
        EXPECT_EQ(facts.size, QSize(96, 64));
        // create is given no rate, so 25 frames a second is what the writer uses when none is
        // given.
        EXPECT_NEAR(facts.framesPerSecond, 25.0, 1e-9);
        // Only FFV1 and uncompressed frames must match bit for bit; lossy ones may differ by a
        // mean below 12.
        const bool lossless = c.fourcc == QLatin1String("FFV1") || c.fourcc == QLatin1String("DIB ");
        for (int k = 0; k < 6; ++k) {
            const Picture want = frame(k);
            const Picture &got = (*back)[size_t(k)];
            if (lossless)
                EXPECT_TRUE(got == want) << "frame " << k;
            else
                EXPECT_LT(meanDifference(got, want), 12.0) << "frame " << k;
            // The block is where it was: the picture is neither flipped nor in another channel order.
            const Rgb block = got.pixel(8 * k + 8, 12);
            EXPECT_GT(block.r, 180) << "frame " << k;
            EXPECT_LT(block.g, 80) << "frame " << k;
        }
        // A part of the video.
        auto part = readVideoFrames(path, 2, 3);
        ASSERT_TRUE(part.isOk());
        ASSERT_EQ(part->size(), 3u);
        EXPECT_GT((*part)[0].pixel(24, 12).r, 180);
    }
}

TEST(Avi, RefusalsComeBeforeAnyFileAndWrongFramesAreRefused)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QString fourcc;
        QSize size;
        QString path;
    } cases[] = {
        {"unknown code", QStringLiteral("ABCD"), QSize(96, 64), dir.filePath(QStringLiteral("a.avi"))},
        {"odd size", QStringLiteral("MJPG"), QSize(95, 64), dir.filePath(QStringLiteral("b.avi"))},
        {"empty size", QStringLiteral("MJPG"), QSize(0, 0), dir.filePath(QStringLiteral("c.avi"))},
        {"missing folder", QStringLiteral("MJPG"), QSize(96, 64), dir.filePath(QStringLiteral("no/d.avi"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is one reason to refuse: an unlisted code, an odd width, a zero size, or a
        // folder that does not exist.
        auto writer = AviWriter::create(c.path, c.fourcc, c.size);
        EXPECT_FALSE(writer.isOk());
        EXPECT_FALSE(writer.message().isEmpty());
        // A refusal must leave no file, not even an empty one.
        EXPECT_FALSE(QFile::exists(c.path));
    }
    auto writer = AviWriter::create(dir.filePath(QStringLiteral("e.avi")), QStringLiteral("MJPG"), QSize(96, 64));
    ASSERT_TRUE(writer.isOk());
    // A 64-pixel-wide frame does not fit a 96 x 64 writer; the next append shows that the refusal
    // leaves the writer usable.
    EXPECT_FALSE((*writer)->append(frame(0, 64, 64)).isOk());
    EXPECT_TRUE((*writer)->append(frame(0)).isOk());
    EXPECT_TRUE((*writer)->close().isOk());
    // Once closed, the writer takes no more frames.
    EXPECT_FALSE((*writer)->append(frame(1)).isOk());
}

// Uncompressed frames and FFV1 take odd sides (400 x 225 is a frame size of the list); the others need
// even ones, and Microsoft Video 1 multiples of 4 (600 x 338 is on the list too).
TEST(Avi, FrameSidesEachCompressorTakes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sides.avi"));
    for (const char *code : {"FFV1", "DIB ", "MSVC", "MJPG"}) {
        SCOPED_TRACE(code);
        const QString fourcc = QString::fromLatin1(code);
        // 95 x 63 has odd sides, 94 x 62 even sides that are not multiples of 4, and 96 x 64 sides
        // that are multiples of 4.
        for (const QSize size : {QSize(95, 63), QSize(94, 62), QSize(96, 64)}) {
            SCOPED_TRACE(size.height());
            auto writer = AviWriter::create(path, fourcc, size);
            const int multiple = sideMultiple(fourcc);
            // Creation succeeds exactly when both sides divide by the compressor's multiple: MSVC
            // turns down 94 because 94 % 4 = 2, MJPG takes it because 94 % 2 = 0, and FFV1 takes
            // 95.
            ASSERT_EQ(writer.isOk(), size.width() % multiple == 0 && size.height() % multiple == 0)
                << writer.message().toStdString();
            if (!writer.isOk())
                continue;
            ASSERT_TRUE((*writer)->append(frame(1, size.width(), size.height())).isOk());
            ASSERT_TRUE((*writer)->close().isOk());
            auto back = readVideoFrames(path);
            ASSERT_TRUE(back.isOk());
            ASSERT_EQ(back->size(), 1u);
            // Only compressors with multiple 1 are expected to keep every pixel; for the rest,
            // only the size is compared.
            if (multiple == 1)
                EXPECT_TRUE(back->front() == frame(1, size.width(), size.height()));
            else
                EXPECT_EQ(QSize(back->front().width(), back->front().height()), size);
        }
    }
}

// A video cut short gives the frames before the cut; bytes that are no video give a message.
TEST(Avi, DamagedFilesGiveWhatDecodes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.avi"));
    {
        auto writer = AviWriter::create(path, QStringLiteral("MJPG"), QSize(96, 64));
        ASSERT_TRUE(writer.isOk());
        for (int k = 0; k < 8; ++k)
            ASSERT_TRUE((*writer)->append(frame(k)).isOk());
        ASSERT_TRUE((*writer)->close().isOk());
    }
    QFile whole(path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Keeps the first 50 % and then the first 10 % of the bytes, written as cut50.avi and
    // cut10.avi.
    for (const double part : {0.5, 0.1}) {
        const QString cut = dir.filePath(QStringLiteral("cut%1.avi").arg(int(part * 100)));
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.left(qsizetype(bytes.size() * part)));
        f.close();
        auto back = readVideoFrames(cut);
        // Either result is allowed: fewer than the 8 frames written, or a refusal with a message.
        if (back.isOk())
            EXPECT_LT(back->size(), 8u);
        else
            EXPECT_FALSE(back.message().isEmpty());
    }
    const QString junk = dir.filePath(QStringLiteral("junk.avi"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 5000 'x' bytes have no AVI header at all.
    f.write(QByteArray(5000, 'x'));
    f.close();
    EXPECT_FALSE(readVideoFrames(junk).isOk());
    // A path with no file behind it is refused as well.
    EXPECT_FALSE(readVideoFrames(dir.filePath(QStringLiteral("none.avi"))).isOk());
}

} // namespace
} // namespace tg::video
