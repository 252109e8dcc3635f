#include "main/MainWindow.h"
#include "MainWindowFixture.h"
#include "main/VideoPlayer.h"
#include "main/WindowHost.h"
#include "session/Session.h"
#include "video/Avi.h"
#include "video/VideoControls.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using ui::MainWindow;
using ui::VideoPlayer;

bool playerSays(VideoPlayer &player, const QString &text)
{
    for (QLabel *label : player.findChildren<QLabel *>())
        if (label->text() == text)
            return true;
    return false;
}

// "Show video player" opens the player with the video made in this run at its first frame; before the
// first (a file left by an earlier run included) it does nothing.
TEST_F(MainWindowTest, PlayerShowsTheLastVideoMade)
{
    MainWindow w(true);
    w.show();
    QAction *show = w.findChild<QAction *>(QStringLiteral("Showvideoplayer1"));
    ASSERT_NE(show, nullptr);
    show->trigger();
    VideoPlayer *player = w.findChild<VideoPlayer *>();
    EXPECT_TRUE(player == nullptr || !player->isVisible());

    const QString movie = QDir(w.session().folders.temporary).filePath(QStringLiteral("movie~.avi"));
    {
        auto writer = video::AviWriter::create(movie, QStringLiteral("MJPG"), QSize(64, 48));
        ASSERT_TRUE(writer.isOk()) << writer.message().toStdString();
        for (int k = 0; k < 5; ++k)
            ASSERT_TRUE((*writer)->append(raster::Picture(64, 48, raster::Rgb{uint8_t(k * 40), 90, 20})).isOk());
        ASSERT_TRUE((*writer)->close().isOk());
    }
    show->trigger(); // left by an earlier run: not this run's video
    player = w.findChild<VideoPlayer *>();
    EXPECT_TRUE(player == nullptr || !player->isVisible());

    video::setVideoMadeInThisRun(w.session(), true);
    show->trigger();
    player = w.findChild<VideoPlayer *>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(w.findChildren<VideoPlayer *>().size(), 1);
    EXPECT_TRUE(player->isVisible());
    ASSERT_TRUE(player->hasVideo());
    EXPECT_TRUE(playerSays(*player, QStringLiteral("Frame: 0/5")));
    // Shown again after moving on: back at the first frame.
    player->pressButton(VideoPlayer::OneForward);
    player->releaseButton(VideoPlayer::OneForward);
    player->pressButton(VideoPlayer::OneForward);
    player->releaseButton(VideoPlayer::OneForward);
    EXPECT_NE(player->shownFrame(), 0);
    show->trigger();
    EXPECT_EQ(player->shownFrame(), 0);
}


// The video panel in the real window: a script chosen in the dialog, "Create video" making the frames off
// the window's thread while the labels follow, the player opening with the result; clicked again during
// a creation, the button ends it after the current frame and the shorter video plays.
TEST_F(MainWindowTest, VideoPanelCreatesAndStopsVideos)
{
    auto w = start();
    w->changeTab(QStringLiteral("VideoBtn"));
    auto *codecs = child<QComboBox>(*w, "CodecBox");
    ASSERT_NE(codecs, nullptr);
    ASSERT_TRUE(waitUntil([&] { return codecs->count() > 0; }));
    EXPECT_EQ(codecs->currentText(), QStringLiteral("Microsoft Video 1"));

    // One of the scripts a new data folder gets: 100 frames.
    const QString script = dir.filePath(QStringLiteral("data/Scripts/Circular rings.txt"));
    ASSERT_TRUE(QFileInfo::exists(script));
    w->host().openAnswer = [script] { return std::optional<QString>(script); };
    QTest::mouseClick(child<QPushButton>(*w, "LoadScriptBtn"), Qt::LeftButton);
    auto *list = child<QTreeWidget>(*w, "FXList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(child<QLabel>(*w, "Label2")->text(), QStringLiteral("Type of pattern: Circular"));
    w->handleAction({QStringLiteral("VideoSizeBox"), ui::ControlAction::Change, 1, {}});

    auto *create = child<QPushButton>(*w, "CreateVideoBtn");
    auto *frame = child<QLabel>(*w, "FrameNr");
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(w->runInProgress());
    // The window stays responsive: the frame label moves while the frames are made.
    EXPECT_TRUE(waitUntil([&] { return frame->text().toInt() >= 10; }));
    EXPECT_EQ(create->text(), QStringLiteral("Abort"));
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }, 120000));
    EXPECT_TRUE(w->host().messages().isEmpty()) << w->host().messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(create->text(), QStringLiteral("Create video"));
    EXPECT_EQ(frame->text(), QStringLiteral("99"));
    auto *player = w->findChild<VideoPlayer *>();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(playerSays(*player, QStringLiteral("Frame: 0/100")));

    // Again, stopped by a second click; the player lets go of the old video meanwhile.
    w->changeTab(QStringLiteral("VideoBtn"));
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !player->isVisible(); }));
    // The label still shows the last frame of the video before until this creation's first frame.
    ASSERT_TRUE(waitUntil([&] { return w->runInProgress() && frame->text().toInt() >= 3 && frame->text().toInt() < 99; }));
    w->changeTab(QStringLiteral("VideoBtn"));
    ASSERT_TRUE(waitUntil([&] { return create->isVisible(); }));
    QTest::mouseClick(create, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }, 120000));
    const int made = frame->text().toInt() + 1;
    EXPECT_GT(made, 3);
    EXPECT_LT(made, 100);
    EXPECT_TRUE(player->isVisible());
    EXPECT_TRUE(playerSays(*player, QStringLiteral("Frame: 0/%1").arg(made)));
    auto frames = video::readVideoFrames(QDir(w->session().folders.temporary).filePath(QStringLiteral("movie~.avi")));
    ASSERT_TRUE(frames.isOk());
    EXPECT_EQ(int(frames->size()), made);
}

} // namespace
} // namespace tg::test
