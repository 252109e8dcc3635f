#include "video/Avi.h"
#include "video/VideoReader.h"
#include "support/PictureDifference.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace tg::video {
namespace {

using raster::Picture;
using raster::Rgb;

constexpr int kFrames = 30;
constexpr int kWidth = 256;
constexpr int kHeight = 48;

// Frame k: a soft gradient with a red block at x = 8k, so neighbouring frames differ in one place only and
// a frame off by one is told apart even after a lossy compressor.
Picture frame(int k)
{
    Picture p(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p.setPixel(x, y, Rgb{uint8_t(40 + x / 4), uint8_t(60 + y * 2), 120});
    for (int y = 8; y < 40; ++y)
        for (int x = 8 * k; x < 8 * k + 16; ++x)
            p.setPixel(x, y, Rgb{235, 20, 20});
    return p;
}

using test::meanDifference;

// The number of the written frame a decoded picture is closest to.
int closestFrame(const Picture &p)
{
    int best = -1;
    double bestDiff = 1e9;
    for (int k = 0; k < kFrames; ++k) {
        const double d = meanDifference(p, frame(k));
        if (d < bestDiff)
            bestDiff = d, best = k;
    }
    return best;
}

QString writeVideo(const QTemporaryDir &dir, const QString &fourcc, int frames = kFrames)
{
    const QString path = dir.filePath(fourcc.trimmed() + QStringLiteral(".avi"));
    auto writer = AviWriter::create(path, fourcc, QSize(kWidth, kHeight));
    EXPECT_TRUE(writer.isOk()) << writer.message().toStdString();
    if (!writer)
        return path;
    for (int k = 0; k < frames; ++k)
        EXPECT_TRUE((*writer)->append(frame(k)).isOk());
    EXPECT_TRUE((*writer)->close().isOk());
    return path;
}

// The compressors a seek can go wrong with: intra only (MJPG), key frames every 12 (FMP4), lossless
// with key frames every 12 (FFV1), and reordered frames when the installed FFmpeg has H.264.
std::vector<QString> compressors()
{
    std::vector<QString> list{QStringLiteral("MJPG"), QStringLiteral("FMP4"), QStringLiteral("FFV1")};
    if (codecIndex(QStringLiteral("H264")) >= 0)
        list.push_back(QStringLiteral("H264"));
    return list;
}

void expectFrame(Result<Picture> got, int n, const QString &fourcc)
{
    ASSERT_TRUE(got.isOk()) << "frame " << n << ": " << got.message().toStdString();
    ASSERT_EQ(got->width(), kWidth);
    ASSERT_EQ(got->height(), kHeight);
    if (fourcc == QLatin1String("FFV1"))
        EXPECT_TRUE(*got == frame(n)) << "frame " << n;
    else {
        EXPECT_EQ(closestFrame(*got), n);
        EXPECT_LT(meanDifference(*got, frame(n)), 6.0) << "frame " << n;
    }
}

TEST(VideoReader, FactsOfAWrittenVideo)
{
    QTemporaryDir dir;
    for (const QString &fourcc : compressors()) {
        SCOPED_TRACE(fourcc.toStdString());
        auto reader = VideoReader::open(writeVideo(dir, fourcc));
        ASSERT_TRUE(reader.isOk()) << reader.message().toStdString();
        EXPECT_EQ((*reader)->frameCount(), kFrames);
        EXPECT_NEAR((*reader)->framesPerSecond(), 25.0, 1e-9);
        EXPECT_EQ((*reader)->size(), QSize(kWidth, kHeight));
        EXPECT_EQ((*reader)->duration(), kFrames * kMediaTimePerSecond / 25);
        EXPECT_TRUE((*reader)->damage().isEmpty()) << (*reader)->damage().toStdString();
        EXPECT_EQ((*reader)->current(), -1);
    }
}

TEST(VideoReader, EverySequenceOfSeeksGivesTheFrameAskedFor)
{
    // Backwards over a key frame, onto key frames and the frames just before them, both ends, repeats, and
    // short and long steps forward from wherever the decoder is.
    std::vector<std::vector<int>> sequences = {
        {0, 1, 2, 3},
        {29, 0, 29, 28, 27},
        {13, 12, 11, 24, 23, 12},
        {5, 17, 6, 28, 1},
        {11, 11, 12, 10, 0, 0},
        {24, 25, 9, 10, 23},
        {3, 20, 21, 22, 29},
    };
    std::mt19937 random(7);
    std::vector<int> wander;
    for (int i = 0; i < 40; ++i)
        wander.push_back(int(random() % kFrames));
    sequences.push_back(wander);

    QTemporaryDir dir;
    for (const QString &fourcc : compressors()) {
        SCOPED_TRACE(fourcc.toStdString());
        const QString path = writeVideo(dir, fourcc);
        for (const auto &sequence : sequences) {
            auto reader = VideoReader::open(path);
            ASSERT_TRUE(reader.isOk());
            for (int n : sequence) {
                expectFrame((*reader)->frame(n), n, fourcc);
                EXPECT_EQ((*reader)->current(), n);
            }
        }
    }
}

TEST(VideoReader, PlaybackReadsInOrderWithoutSeeking)
{
    QTemporaryDir dir;
    for (const QString &fourcc : compressors()) {
        SCOPED_TRACE(fourcc.toStdString());
        auto reader = VideoReader::open(writeVideo(dir, fourcc));
        ASSERT_TRUE(reader.isOk());
        VideoReader &r = **reader;
        for (int n = 0; n < kFrames; ++n)
            expectFrame(r.nextFrame(), n, fourcc);
        EXPECT_EQ(r.seekCount(), 0);
        EXPECT_FALSE(r.nextFrame().isOk()); // past the end

        // After a seek, playing on continues from the frame sought to, still without seeking again.
        expectFrame(r.frame(14), 14, fourcc);
        const int seeks = r.seekCount();
        for (int n = 15; n < 20; ++n)
            expectFrame(r.nextFrame(), n, fourcc);
        EXPECT_EQ(r.seekCount(), seeks);
    }
}

TEST(VideoReader, FramesOutsideTheVideoAreRefused)
{
    QTemporaryDir dir;
    auto reader = VideoReader::open(writeVideo(dir, QStringLiteral("FFV1")));
    ASSERT_TRUE(reader.isOk());
    for (int n : {-1, kFrames, kFrames + 100})
        EXPECT_FALSE((*reader)->frame(n).isOk()) << n;
    expectFrame((*reader)->frame(kFrames - 1), kFrames - 1, QStringLiteral("FFV1"));
}

TEST(VideoReader, CutOffFileGivesTheFramesThatAreThereAndSaysTheRestIsDamaged)
{
    QTemporaryDir dir;
    for (const QString &fourcc : compressors()) {
        SCOPED_TRACE(fourcc.toStdString());
        const QString path = writeVideo(dir, fourcc);
        // Cut six tenths into the frame data, between the header and the index.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        const qsizetype movi = bytes.indexOf("movi"), index = bytes.lastIndexOf("idx1");
        ASSERT_TRUE(movi > 0 && index > movi);
        ASSERT_TRUE(file.resize(movi + (index - movi) * 6 / 10));
        file.close();

        auto reader = VideoReader::open(path);
        ASSERT_TRUE(reader.isOk()) << reader.message().toStdString();
        VideoReader &r = **reader;
        EXPECT_GT(r.frameCount(), 5);
        EXPECT_LT(r.frameCount(), kFrames);
        EXPECT_FALSE(r.damage().isEmpty());
        // Every frame it counts decodes exactly, in order and by seeking.
        for (int n = 0; n < r.frameCount(); ++n)
            expectFrame(r.nextFrame(), n, fourcc);
        for (int n : {r.frameCount() - 1, 0, r.frameCount() / 2, r.frameCount() - 2})
            expectFrame(r.frame(n), n, fourcc);
        EXPECT_FALSE(r.frame(r.frameCount()).isOk());
    }
}

TEST(VideoReader, BrokenFilesGiveErrorsOrWhatDecodes)
{
    QTemporaryDir dir;
    const QString good = writeVideo(dir, QStringLiteral("FMP4"));
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    in.close();

    std::mt19937 random(11);
    QByteArray noise(4096, '\0');
    for (char &c : noise)
        c = char(random());
    QByteArray scrambled = bytes; // the middle of the frame data overwritten
    scrambled.replace(bytes.size() / 2, 2000, noise.left(2000));

    const struct
    {
        const char *name;
        QByteArray content;
        bool opens;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"noise", noise, false},
        {"header only", bytes.left(200), false},
        {"RIFF header of another kind", QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) + noise.left(64), false},
        {"scrambled middle", scrambled, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".avi"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        auto reader = VideoReader::open(path);
        ASSERT_EQ(reader.isOk(), c.opens) << reader.message().toStdString();
        if (!reader) {
            EXPECT_FALSE(reader.message().isEmpty());
            continue;
        }
        // Whatever the damage, every frame gives an answer, and the last group of frames, after the next key
        // frame, is right again.
        VideoReader &r = **reader;
        for (int n = 0; n < r.frameCount(); ++n)
            (void)r.nextFrame();
        for (int n = r.frameCount() - 1; n >= 0; n -= 3)
            (void)r.frame(n);
        for (int n = 24; n < r.frameCount(); ++n)
            expectFrame(r.frame(n), n, QStringLiteral("FMP4"));
    }
    EXPECT_FALSE(VideoReader::open(dir.filePath(QStringLiteral("missing.avi"))).isOk());
}

TEST(VideoReader, TimesReadAsMinutesSecondsAndHundredths)
{
    const struct
    {
        MediaTime time;
        const char *text;
    } cases[] = {
        {0, "00.00,00"},
        {99'999, "00.00,00"},          // below a hundredth
        {100'000, "00.00,01"},
        {5'990'000, "00.00,59"},
        {754'000'000, "01.15,40"},     // 75.4 s
        {600'000'000, "01.00,00"},
        {35'999'990'000, "59.59,99"},
        {37'000'000'000, "01.40,00"},  // 3700 s: the hour is not shown
        {1'234'567'890'000, "17.36,78"}, // 123456.789 s, far beyond 99 minutes
        {-5'000'000, "00.00,00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(secs2str(c.time), QString::fromLatin1(c.text)) << c.time;
}

} // namespace
} // namespace tg::video
