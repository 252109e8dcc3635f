/*
 * Tests the VideoPlayer widget with small lossless AVI files whose frames are regenerated on
 * demand. frame(k) draws a distinct picture for each index, writeVideo stores such frames, and
 * shows() compares the picture on view with a freshly drawn frame. Tests drive the player through
 * pressButton/releaseButton, mouse events on its named child buttons and position slider, and
 * direct calls such as loadVideoFile. They then read the index label, the shown frame, position,
 * highlights and window size. The last tests cut a file short and feed in garbage to see how
 * damage is reported.
 */
#include "main/VideoPlayer.h"
#include "video/Avi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

namespace tg::test {
namespace {

using raster::Picture;
using raster::Rgb;
using ui::VideoPlayer;

// Frame k of a test video: a grey field with a red block at x = 2k, so every frame looks different.
Picture frame(int k, QSize size)
{
    // Grey background; the red block covers rows 4 to 11 and columns 2k to 2k+5, clipped at the
    // width. For k = 24 that is columns 48 to 53, still inside 64.
    Picture p(size.width(), size.height(), Rgb{90, 90, 90});
    for (int y = 4; y < 12; ++y)
        for (int x = 2 * k; x < 2 * k + 6 && x < size.width(); ++x)
            p.setPixel(x, y, Rgb{230, 20, 20});
    return p;
}

// A lossless video, so the picture on view can be compared with the frame written.
QString writeVideo(const QTemporaryDir &dir, int frames, QSize size = QSize(64, 48), int fps = 25)
{
    // The size is in the name, so videos of different sizes in one folder do not overwrite each
    // other.
    const QString path = dir.filePath(QStringLiteral("movie~%1x%2.avi").arg(size.width()).arg(size.height()));
    // FFV1 is lossless, so decoded frames can be compared pixel for pixel.
    auto writer = video::AviWriter::create(path, QStringLiteral("FFV1"), size, fps);
    EXPECT_TRUE(writer.isOk()) << writer.message().toStdString();
    for (int k = 0; k < frames; ++k)
        EXPECT_TRUE((*writer)->append(frame(k, size)).isOk());
    EXPECT_TRUE((*writer)->close().isOk());
    return path;
}

QString text(const VideoPlayer &player, const char *name)
{
    return player.findChild<QLabel *>(QString::fromLatin1(name))->text();
}

QToolButton *button(VideoPlayer &player, VideoPlayer::Button b)
{
    // The player names its step and play buttons "Toolbutton" followed by the Button value as a
    // number.
    return player.findChild<QToolButton *>(QStringLiteral("Toolbutton%1").arg(int(b)));
}

bool shows(const VideoPlayer &player, int k, QSize size = QSize(64, 48))
{
    // Both sides are converted to one format, so only pixel values are compared.
    return player.picture().convertToFormat(QImage::Format_RGB32) ==
           frame(k, size).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(VideoPlayer, LoadingShowsTheFirstFramePausedWithCountAndLength)
{
    QTemporaryDir dir;
    VideoPlayer player;
    EXPECT_EQ(player.windowTitle(), QStringLiteral("Video Player"));
    EXPECT_TRUE(player.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(player.size(), QSize(430, 373));
    // With no video the label reads "0 / 0" with spaces, while a loaded video reads "0/25" without
    // them; both exact texts are expected.
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0 / 0"));
    EXPECT_EQ(text(player, "LabelLength"), QStringLiteral("Length: 00:00,00"));

    EXPECT_FALSE(player.loadVideoFile(dir.filePath(QStringLiteral("missing.avi"))));
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0 / 0"));

    ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 25)));
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0/25"));
    // 25 frames at the default 25 fps make one second.
    EXPECT_EQ(text(player, "LabelLength"), QStringLiteral("Length: 00.01,00"));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.shownFrame(), 0);
    EXPECT_TRUE(shows(player, 0));
    // The slider maximum is the frame count, not the last index, because the position can reach
    // the end one past frame 24.
    EXPECT_EQ(player.findChild<QSlider *>(QStringLiteral("VidPosBar"))->maximum(), 25);
    EXPECT_TRUE(player.problem().isEmpty());

    // Closing lets the file go and empties the window.
    player.closeVideo();
    EXPECT_FALSE(player.hasVideo());
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0 / 0"));
    EXPECT_TRUE(player.picture().isNull());
    // Play does nothing once the video is closed.
    player.pressButton(VideoPlayer::Play);
    EXPECT_FALSE(player.isPlaying());
}

TEST(VideoPlayer, StepButtonsStayInsideTheVideo)
{
    using B = VideoPlayer::Button;
    const struct
    {
        std::vector<B> presses;
        const char *label;
        int shown;
    } cases[] = {
        {{B::OneBack}, "Frame: 0/25", 0},
        {{B::TenBack, B::OneForward}, "Frame: 1/25", 1},
        {{B::TenForward, B::OneBack}, "Frame: 9/25", 9},
        {{B::TenForward, B::TenForward, B::OneForward, B::OneForward, B::OneForward, B::OneForward}, "Frame: 24/25",
         24},
        // On the last frame a step forward reaches the end of the video and the picture stays the last frame.
        {{B::TenForward, B::TenForward, B::OneForward, B::OneForward, B::OneForward, B::OneForward, B::OneForward,
          B::OneForward},
         "Frame: 25/25", 24},
        {{B::TenForward, B::TenForward, B::TenForward}, "Frame: 25/25", 24},
        {{B::TenForward, B::TenForward, B::TenForward, B::OneBack}, "Frame: 24/25", 24},
        {{B::TenForward, B::TenForward, B::TenForward, B::TenBack, B::TenBack, B::TenBack}, "Frame: 0/25", 0},
        {{B::TenForward, B::OneForward, B::OneForward, B::Start}, "Frame: 0/25", 0},
        {{B::TenForward, B::OneForward, B::OneForward, B::TenBack, B::OneForward}, "Frame: 3/25", 3},
    };
    QTemporaryDir dir;
    const QString path = writeVideo(dir, 25);
    VideoPlayer player;
    // Reloading at the start of each case puts the player back at frame 0. Steps are clamped:
    // TenBack from 3 gives 0, and three TenForward (30) stop at 25. Index 25 is the end, where the
    // picture stays frame 24. So 20 plus five OneForward gives "25/25" showing 24, and one OneBack
    // from there gives 24.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(player.loadVideoFile(path));
        for (B b : c.presses) {
            player.pressButton(b);
            player.releaseButton(b);
        }
        EXPECT_EQ(text(player, "LabelIndex"), QString::fromLatin1(c.label));
        EXPECT_EQ(player.shownFrame(), c.shown);
        EXPECT_TRUE(shows(player, c.shown));
        EXPECT_FALSE(player.isPlaying());
        EXPECT_GE(player.position(), 0);
        // Position counts 10,000,000 per second, so it must stay within the one-second video.
        EXPECT_LE(player.position(), 10'000'000); // one second
    }
}

TEST(VideoPlayer, PlayingToTheEndShowsTheFirstFrameAgainPaused)
{
    QTemporaryDir dir;
    VideoPlayer player;
    ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 25)));
    player.showPlayer();
    QTest::mouseClick(button(player, VideoPlayer::Play), Qt::LeftButton);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.isHighlighted(VideoPlayer::Play));

    std::set<int> seen;
    bool rightPicture = true;
    QElapsedTimer clock;
    clock.start();
    // Polls every 5 ms for up to 10 s, collecting each frame index seen and whether every picture
    // matched its index.
    while (player.isPlaying() && clock.elapsed() < 10'000) {
        QTest::qWait(5);
        seen.insert(player.shownFrame());
        rightPicture = rightPicture && shows(player, player.shownFrame());
    }
    EXPECT_FALSE(player.isPlaying());
    // One second of video takes about one second.
    EXPECT_GT(clock.elapsed(), 800);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GT(seen.size(), 10u);
    EXPECT_TRUE(seen.count(24));
    EXPECT_TRUE(rightPicture);
    // After the end the player rewinds to frame 0 and is paused.
    EXPECT_EQ(player.shownFrame(), 0);
    EXPECT_EQ(player.position(), 0);
    EXPECT_TRUE(shows(player, 0));
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0/25"));
}

TEST(VideoPlayer, PauseAndButtonHighlights)
{
    QTemporaryDir dir;
    VideoPlayer player;
    ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 25)));
    player.showPlayer();

    QTest::mouseClick(button(player, VideoPlayer::Play), Qt::LeftButton);
    // 200 ms at 25 fps is about five frames, so the paused frame should be past 0.
    QTest::qWait(200);
    QTest::mouseClick(button(player, VideoPlayer::Pause), Qt::LeftButton);
    EXPECT_FALSE(player.isPlaying());
    const int paused = player.shownFrame();
    EXPECT_GT(paused, 0);
    // Waiting while paused must not move the frame.
    QTest::qWait(100);
    EXPECT_EQ(player.shownFrame(), paused);
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: %1/25").arg(paused));
    EXPECT_TRUE(player.isHighlighted(VideoPlayer::Pause));
    EXPECT_FALSE(player.isHighlighted(VideoPlayer::Play));
    EXPECT_TRUE(button(player, VideoPlayer::Pause)->isChecked());

    // A step button lights up only while it is held, and takes the light from the others.
    QToolButton *forward = button(player, VideoPlayer::OneForward);
    // Pressing alone already steps one frame; release only takes the highlight away.
    QTest::mousePress(forward, Qt::LeftButton);
    EXPECT_TRUE(player.isHighlighted(VideoPlayer::OneForward));
    EXPECT_FALSE(player.isHighlighted(VideoPlayer::Pause));
    EXPECT_EQ(player.shownFrame(), paused + 1);
    QTest::mouseRelease(forward, Qt::LeftButton);
    // Walks every Button value from Play to TenForward; after release none is highlighted or
    // checked.
    for (int b = VideoPlayer::Play; b <= VideoPlayer::TenForward; ++b) {
        EXPECT_FALSE(player.isHighlighted(VideoPlayer::Button(b))) << b;
        EXPECT_FALSE(button(player, VideoPlayer::Button(b))->isChecked()) << b;
    }
}

TEST(VideoPlayer, PositionBarSeeksOnlyWhileDragged)
{
    QTemporaryDir dir;
    VideoPlayer player;
    ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 25)));
    player.showPlayer();
    auto *bar = player.findChild<QSlider *>(QStringLiteral("VidPosBar"));

    // The slider is not held down, so a programmatic move neither seeks nor changes the label.
    bar->setValue(7); // the program moving the bar
    EXPECT_EQ(player.shownFrame(), 0);
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0/25"));

    // Pressing near the left end holds the slider down. Only while it is held do value changes
    // seek, and 25 shows frame 24 with the label at 25/25.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, bar->height() / 2));
    for (int v : {12, 3, 24, 25, 18}) {
        bar->setValue(v);
        EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: %1/25").arg(v));
        EXPECT_EQ(player.shownFrame(), std::min(v, 24));
        EXPECT_TRUE(shows(player, std::min(v, 24))) << v;
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, bar->height() / 2));
    // Released, so this move is ignored and frame 18 stays.
    bar->setValue(5);
    EXPECT_EQ(player.shownFrame(), 18);
}

TEST(VideoPlayer, WindowFitsThePictureAndIsAtLeast316Wide)
{
    QTemporaryDir dir;
    VideoPlayer player;
    // Room the controls add around the picture. The window is picture size plus this, but never
    // narrower than 316.
    const QSize extra = player.extraSize();
    EXPECT_GT(extra.height(), 0);
    for (QSize size : {QSize(64, 48), QSize(480, 240), QSize(640, 360)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 3, size)));
        player.showPlayer();
        QTest::qWait(20);
        EXPECT_EQ(player.width(), std::max(316, size.width() + extra.width()));
        EXPECT_EQ(player.height(), size.height() + extra.height());
        EXPECT_TRUE(shows(player, 0, size));
        // Below 316 the window is widened, so the picture area need not match the video size
        // exactly.
        if (size.width() + extra.width() >= 316) {
            EXPECT_EQ(player.findChild<QWidget *>(QStringLiteral("VidPlayer"))->size(), size);
        }
    }
}

// At 1366 x 768 the player ran past the bottom of the screen: opened centred for a small video, it grew
// downwards for a larger one.
TEST(VideoPlayer, ALargerVideoKeepsTheWholeWindowInsideTheScreen)
{
    QTemporaryDir dir;
    VideoPlayer player;
    ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 2, QSize(64, 48))));
    player.showPlayer();
    QTest::qWait(20);
    ASSERT_TRUE(player.loadVideoFile(writeVideo(dir, 2, QSize(1280, 720))));
    QTest::qWait(20);
    // Screen area available to windows, without panels.
    const QRect area = player.screen()->availableGeometry();
    // The test platform draws no frame; room is kept for a window manager's title bar all the same.
    const QRect frame = player.frameGeometry() != player.geometry() ? player.frameGeometry()
                                                                    : player.geometry().adjusted(-4, -24, 4, 4);
    // The frame geometry is used when the platform draws one. Otherwise the geometry is grown by 4
    // pixels on three sides and 24 at the top.
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    EXPECT_TRUE(shows(player, 0, QSize(1280, 720)));
}

TEST(VideoPlayer, CutOffVideoShowsItsFramesAndSaysItIsDamaged)
{
    QTemporaryDir dir;
    const QString path = writeVideo(dir, 25);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // "movi" marks the start of the frame data and "idx1" the index after it. Cutting halfway
    // between them drops the index and roughly the second half of the frames.
    const qsizetype movi = bytes.indexOf("movi"), index = bytes.lastIndexOf("idx1");
    ASSERT_TRUE(file.resize(movi + (index - movi) / 2));
    file.close();

    VideoPlayer player;
    ASSERT_TRUE(player.loadVideoFile(path));
    const int frames = player.frameCount();
    // Frames before the cut must still load, but fewer than all 25.
    EXPECT_GT(frames, 3);
    EXPECT_LT(frames, 25);
    EXPECT_FALSE(player.problem().isEmpty());
    EXPECT_EQ(text(player, "LabelIndex"), QStringLiteral("Frame: 0/%1").arg(frames));
    // Thirty steps from 0 clamp at the last readable frame, since the cut file's end is the last
    // frame it could read.
    player.pressButton(VideoPlayer::TenForward);
    player.pressButton(VideoPlayer::TenForward);
    player.pressButton(VideoPlayer::TenForward);
    EXPECT_EQ(player.shownFrame(), frames - 1);
    EXPECT_TRUE(shows(player, frames - 1));

    // Garbage leaves the player empty with the reason.
    const QString garbage = dir.filePath(QStringLiteral("garbage.avi"));
    QFile out(garbage);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // 5000 bytes of one letter with no AVI structure, so loading fails and the reason appears in
    // LabelProblem.
    out.write(QByteArray(5000, 'x'));
    out.close();
    EXPECT_FALSE(player.loadVideoFile(garbage));
    EXPECT_FALSE(player.hasVideo());
    EXPECT_FALSE(text(player, "LabelProblem").isEmpty());
}

} // namespace
} // namespace tg::test
