#include "main/MainWindow.h"
#include "main/VideoPlayer.h"
#include "session/Session.h"
#include "video/Avi.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using ui::MainWindow;
using ui::VideoPlayer;

class VideoWindowTest : public ::testing::Test
{
protected:
    VideoWindowTest()
    {
        qputenv("TREVOGLYN_DATA", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("TEMP", dir.filePath(QStringLiteral("temp")).toLocal8Bit());
    }
    ~VideoWindowTest() override
    {
        qunsetenv("TREVOGLYN_DATA");
        qunsetenv("TEMP");
    }
    QTemporaryDir dir;
};

// "Show video player" opens the player with the last video made, or empty before the first.
TEST_F(VideoWindowTest, PlayerShowsTheLastVideoMade)
{
    MainWindow w(true);
    w.show();
    QAction *show = w.findChild<QAction *>(QStringLiteral("Showvideoplayer1"));
    ASSERT_NE(show, nullptr);
    show->trigger();
    VideoPlayer *player = w.findChild<VideoPlayer *>();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(player->hasVideo());
    player->hide();

    const QString movie = QDir(w.session().folders.temporary).filePath(QStringLiteral("movie~.avi"));
    {
        auto writer = video::AviWriter::create(movie, QStringLiteral("MJPG"), QSize(64, 48));
        ASSERT_TRUE(writer.isOk()) << writer.message().toStdString();
        for (int k = 0; k < 5; ++k)
            ASSERT_TRUE((*writer)->append(raster::Picture(64, 48, raster::Rgb{uint8_t(k * 40), 90, 20})).isOk());
        ASSERT_TRUE((*writer)->close().isOk());
    }
    show->trigger();
    EXPECT_EQ(w.findChildren<VideoPlayer *>().size(), 1);
    EXPECT_TRUE(player->isVisible());
    ASSERT_TRUE(player->hasVideo());
    bool counted = false;
    for (QLabel *label : player->findChildren<QLabel *>())
        counted = counted || label->text() == QStringLiteral("Frame: 0/5");
    EXPECT_TRUE(counted);
}

} // namespace
} // namespace tg::test
