#include "video/Avi.h"
#include "video/Script.h"
#include "video/VideoControls.h"

#include "core/CoreSession.h"
#include "pipeline/MosaicRun.h"
#include "pipeline/SourcePicture.h"
#include "raster/PictureFile.h"
#include "session/Session.h"
#include "support/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tg::video {
namespace {

using session::MessageType;

/// Answers the dialogs and records what the panel asks of the window.
class PanelHost : public session::Host
{
public:
    void showMessage(MessageType type, const QString &text) override { messages.push_back({type, text}); }
    std::optional<QString> openPictureFile(const QString &title, const QString &folder,
                                           const QStringList &filters) override
    {
        asked << title + QLatin1Char('|') + folder + QLatin1Char('|') + filters.join(QLatin1Char(';'));
        return openAnswer;
    }
    std::optional<session::SaveChoice> savePictureFile(const QString &title, const QString &,
                                                       const QStringList &) override
    {
        asked << title;
        if (!saveAnswer)
            return std::nullopt;
        return session::SaveChoice{*saveAnswer, 0};
    }
    void releaseVideo(const QString &path) override { events << QStringLiteral("release ") + path; }
    void videoMade(const QString &path, bool showPlayer) override
    {
        events << QStringLiteral("made %1 %2").arg(path).arg(showPlayer);
    }

    QStringList texts() const
    {
        QStringList t;
        for (const auto &m : messages)
            t << m.second;
        return t;
    }

    std::vector<std::pair<MessageType, QString>> messages;
    std::optional<QString> openAnswer;
    std::optional<QString> saveAnswer;
    QStringList asked;
    QStringList events;
};

class VideoPanelTest : public ::testing::Test
{
protected:
    VideoPanelTest()
    {
        session.host = &host;
        session.folders.pictures = dir.filePath(QStringLiteral("pictures"));
        session.folders.temporary = dir.filePath(QStringLiteral("temp"));
        session.folders.scripts = dir.filePath(QStringLiteral("scripts"));
        QDir().mkpath(session.folders.pictures);
        wireVideo(session);
        InitiateCodecs(session, 0);
    }

    QString write(const QString &name, const QByteArray &text)
    {
        return test::writeTestFile(QDir(dir.path()), name, text);
    }
    /// Loads a script through "Load script file", as the user would choose it in the dialog.
    void load(const QByteArray &text, const QString &name = QStringLiteral("s.txt"))
    {
        host.openAnswer = write(name, text);
        ui().userClick(QStringLiteral("LoadScriptBtn"));
    }
    void loadDefaultPicture()
    {
        ASSERT_TRUE(pipeline::LoadDefaultPicture(session, QStringLiteral("Picture0")).isOk());
        ASSERT_TRUE(pipeline::LoadPicture(session).isOk());
        session.FormReady = true;
        pipeline::SetBasicSize(session);
    }
    void chooseCodec(const char *fourcc)
    {
        const int index = codecIndex(QString::fromLatin1(fourcc));
        ASSERT_GE(index, 0) << fourcc;
        ui().setValueSilently(QStringLiteral("CodecBox"), index);
    }
    session::ControlModel &ui() { return session.controls; }
    QString movie() const { return videoPath(session); }

    QTemporaryDir dir;
    PanelHost host;
    core::CoreSession session;
};

TEST_F(VideoPanelTest, ScriptButtonsFillTheListAndWarn)
{
    EXPECT_FALSE(ui().at(QStringLiteral("ReloadBtn")).enabled); // nothing to read again yet
    load("Pattern=2\nDatasets=3\nA=0,20,0,0,0,0,0\nB=50,60,100,0,0,50,0\nC=99,20,0,0,0,0,0\n");
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_EQ(host.asked[0], QStringLiteral("Open file|%1|Script files (*.txt);All files (*)")
                                 .arg(session.folders.scripts));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ui().at(QStringLiteral("Label2")).caption, QStringLiteral("Type of pattern: Circular"));
    EXPECT_EQ(ui().at(QStringLiteral("FXList")).items,
              QStringList({QStringLiteral("0\t20\t0\t0\t0\t0\t0"), QStringLiteral("50\t60\t100\t0\t0\t50\t0"),
                           QStringLiteral("99\t20\t0\t0\t0\t0\t0")}));
    EXPECT_TRUE(ui().at(QStringLiteral("ReloadBtn")).enabled);

    // A value with a letter in dataset 1 of 3: the warning, and the values of the datasets from there on
    // are not listed.
    load("Pattern=1\nDatasets=3\nA=0,0,0,0,0,0,0\nB=5,12x,0,0,0,0,0\nC=9,1,0,0,0,0,0\n");
    EXPECT_EQ(host.texts(),
              QStringList{invalidDataWarning() +
                          QStringLiteral(" line 4 (\"B=5,12x,0,0,0,0,0\"): \"12x\" is not a whole number.")});
    EXPECT_EQ(ui().at(QStringLiteral("FXList")).items,
              QStringList({QStringLiteral("0\t0\t0\t0\t0\t0\t0"), QStringLiteral("5"), QStringLiteral("9")}));

    // "Reload script" reads the file chosen last again, as it is now.
    host.messages.clear();
    write(QStringLiteral("s.txt"), "Pattern=3\nDatasets=2\nA=0,1,2,3,4,5,6\nB=4,9,9,9,9,9,9\n");
    ui().userClick(QStringLiteral("ReloadBtn"));
    EXPECT_EQ(host.asked.size(), 2); // no dialog
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(ui().at(QStringLiteral("FXList")).items.size(), 2);
    EXPECT_EQ(scriptState(session).LastFrame, 4);
    const QStringList list = ui().at(QStringLiteral("FXList")).items;

    // What changes nothing: a cancelled dialog, a pattern number out of range, a file that cannot be read,
    // and any script while a video is made.
    host.openAnswer.reset();
    ui().userClick(QStringLiteral("LoadScriptBtn"));
    load("Pattern=9\nDatasets=1\nA=0,0,0,0,0,0,0\n", QStringLiteral("nine.txt"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first, MessageType::Warning);
    EXPECT_TRUE(host.messages[0].second.contains(QStringLiteral("nine.txt")));
    host.openAnswer = dir.filePath(QStringLiteral("missing.txt"));
    ui().userClick(QStringLiteral("LoadScriptBtn"));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].first, MessageType::Error);
    EXPECT_TRUE(host.messages[1].second.contains(QStringLiteral("missing.txt")));
    session.VideoRendering = true;
    load("Pattern=1\nDatasets=2\nA=0,0,0,0,0,0,0\nB=8,8,0,0,0,0,0\n", QStringLiteral("late.txt"));
    session.VideoRendering = false;
    EXPECT_EQ(host.messages.size(), 3u);
    EXPECT_EQ(ui().at(QStringLiteral("FXList")).items, list);
    EXPECT_EQ(scriptState(session).LastFrame, 4);
    EXPECT_EQ(scriptState(session).ScriptPattern, 2);
}

// "Create video" with a lossless compressor: every frame of the script, as wire frames in a trial run,
// written under the fixed name and handed to the player.
TEST_F(VideoPanelTest, CreateVideoMakesEveryFrameAndHandsItToThePlayer)
{
    loadDefaultPicture();
    load("Pattern=3\nDatasets=2\nA=0,-100,25,0,0,20,0\nB=24,100,25,0,0,20,0\n");
    chooseCodec("FFV1");
    ui().setValueSilently(QStringLiteral("VideoSizeBox"), 1);
    ASSERT_TRUE(ui().checked(QStringLiteral("TrialRun")));
    ui().userClick(QStringLiteral("CreateVideoBtn"));

    EXPECT_TRUE(host.messages.empty()) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events, QStringList({QStringLiteral("release ") + movie(), QStringLiteral("made %1 1").arg(movie())}));
    VideoFacts facts;
    auto frames = readVideoFrames(movie(), 0, -1, &facts);
    ASSERT_TRUE(frames.isOk()) << frames.message().toStdString();
    ASSERT_EQ(frames->size(), 25u);
    EXPECT_EQ(facts.size, QSize(240, 180));
    // Wire frames: black lines on white, so every pixel is a grey.
    for (size_t k = 0; k < frames->size(); ++k) {
        const raster::Picture &f = (*frames)[k];
        int coloured = 0;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                const raster::Rgb p = f.pixel(x, y);
                coloured += p.r != p.g || p.g != p.b;
            }
        EXPECT_EQ(coloured, 0) << "frame " << k;
    }
    EXPECT_FALSE(frames->front() == frames->back()); // the spiral turned

    // Afterwards: the script's geometry; the wire frames were the trial's only (the switch is as it was
    // before); the button and the panel as before.
    EXPECT_EQ(session.grid.GeometryType, 2);
    EXPECT_EQ(ui().intValue(QStringLiteral("PatternBox")), 2);
    EXPECT_FALSE(ui().checked(QStringLiteral("FrameOnly")));
    EXPECT_EQ(ui().at(QStringLiteral("CreateVideoBtn")).caption, QStringLiteral("Create video"));
    EXPECT_EQ(ui().at(QStringLiteral("StatusPanel")).caption, QStringLiteral(" Ready"));
    EXPECT_EQ(ui().at(QStringLiteral("FrameNr")).caption, QStringLiteral("24"));
    EXPECT_EQ(ui().at(QStringLiteral("AutomP1")).caption, QStringLiteral("100"));
    for (const char *name : {"VideoSizeBox", "CodecBox", "TrialRun", "ReloadBtn", "LoadScriptBtn"})
        EXPECT_TRUE(ui().at(QString::fromLatin1(name)).enabled) << name;
    EXPECT_FALSE(session.VideoRendering);
    EXPECT_TRUE(QDir(session.folders.temporary).entryList({QStringLiteral("*.part~")}).isEmpty());
}

// A click on "Create video" while the frames are made (it arrives where the creation lets the window
// handle messages) ends the creation after the frame being made; the shorter video is whole.
TEST_F(VideoPanelTest, SecondClickEndsTheCreationAfterTheCurrentFrame)
{
    loadDefaultPicture();
    load("Pattern=1\nDatasets=2\nA=0,-50,0,0,0,0,0\nB=40,100,0,0,0,0,0\n");
    chooseCodec("MJPG");
    ui().setValueSilently(QStringLiteral("VideoSizeBox"), 11);
    ui().setValueSilently(QStringLiteral("CBOpenPlayer"), 0);
    bool clicked = false;
    session.run->onProcessEvents = [&] {
        if (session.VideoRendering && session.Busy && !clicked &&
            ui().at(QStringLiteral("FrameNr")).caption == QLatin1String("5")) {
            clicked = true;
            ui().userClick(QStringLiteral("CreateVideoBtn"));
        }
    };
    ui().userClick(QStringLiteral("CreateVideoBtn"));
    session.run->onProcessEvents = nullptr;
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(host.messages.empty()) << host.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events.value(1), QStringLiteral("made %1 0").arg(movie()));
    auto frames = readVideoFrames(movie());
    ASSERT_TRUE(frames.isOk()) << frames.message().toStdString();
    EXPECT_EQ(frames->size(), 6u); // frames 0 to 5, the last one whole
    EXPECT_EQ(ui().at(QStringLiteral("CreateVideoBtn")).caption, QStringLiteral("Create video"));

    // The next creation is not stopped by the request of the last one.
    host.events.clear();
    ui().userClick(QStringLiteral("CreateVideoBtn"));
    auto all = readVideoFrames(movie());
    ASSERT_TRUE(all.isOk());
    EXPECT_EQ(all->size(), 41u);
}

TEST_F(VideoPanelTest, CreationsThatCannotStartSaySoAndWriteNothing)
{
    const QString previous = movie();
    QDir().mkpath(session.folders.temporary);
    write(QStringLiteral("temp/movie~.avi"), "the video made before");
    const struct
    {
        const char *what;
        QByteArray script; ///< empty: no script loaded
        int codec;         ///< -1: none selected
        bool busy;
        MessageType type;
        QString text;
    } cases[] = {
        {"no script", {}, 0, false, MessageType::Warning, QStringLiteral("load a script file first")},
        {"ends at frame 0", "P=1\nN=1\nA=0,5,0,0,0,0,0\n", 0, false, MessageType::Warning,
         QStringLiteral("ends at frame 0")},
        {"no compressor", "P=1\nN=2\nA=0,0,0,0,0,0,0\nB=5,5,0,0,0,0,0\n", -1, false, MessageType::Warning,
         session.texts.caption(106)},
        {"a run in progress", "P=1\nN=2\nA=0,0,0,0,0,0,0\nB=5,5,0,0,0,0,0\n", 0, true, MessageType::Information,
         QStringLiteral("mosaic is being made")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.script.isEmpty())
            load(c.script);
        host.messages.clear();
        ui().at(QStringLiteral("CodecBox")).value = c.codec;
        session.Busy = c.busy;
        ui().userClick(QStringLiteral("CreateVideoBtn"));
        session.Busy = false;
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].first, c.type);
        EXPECT_TRUE(host.messages[0].second.contains(c.text)) << host.messages[0].second.toStdString();
        EXPECT_TRUE(host.events.isEmpty());
        QFile kept(previous);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("the video made before"));
    }
}

TEST_F(VideoPanelTest, FrameSizeChanges)
{
    // Without a picture the picture's own size is refused and the last accepted entry comes back.
    const QString box = QStringLiteral("VideoSizeBox");
    ui().userSetValue(box, 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].second, session.texts.message(7) + QLatin1Char('\n') + session.texts.message(8));
    EXPECT_EQ(ui().intValue(box), 2);
    ui().userSetValue(box, 15);
    EXPECT_EQ(ui().intValue(box), 15);
    ui().userSetValue(box, 0);
    EXPECT_EQ(ui().intValue(box), 15);
    EXPECT_EQ(host.messages.size(), 2u);

    // With one, every entry is taken and the video source is made at the frame size.
    loadDefaultPicture();
    ui().userSetValue(box, 0);
    EXPECT_EQ(ui().intValue(box), 0);
    auto file = raster::readPictureFile(session.PicturePath); // the file's size, without the rim
    ASSERT_TRUE(file.isOk());
    EXPECT_EQ(QSize(session.VideoFrameWidth, session.VideoFrameHeight), QSize(file->width(), file->height()));
    ui().userSetValue(box, 20);
    EXPECT_EQ(QSize(session.VideoFrameWidth, session.VideoFrameHeight), QSize(1920, 1080));
    auto source = raster::readPictureFile(QDir(session.folders.temporary).filePath(QStringLiteral("VideoSource.bmp")));
    ASSERT_TRUE(source.isOk());
    EXPECT_EQ(QSize(source->width(), source->height()), QSize(1920, 1080));

    // While a video is made its frames keep their size.
    session.VideoRendering = true;
    ui().userSetValue(box, 3);
    session.VideoRendering = false;
    EXPECT_EQ(ui().intValue(box), 20);
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(VideoPanelTest, SaveVideoCopiesTheLastVideoUnderTheChosenName)
{
    const struct
    {
        const char *chosen, *saved;
    } names[] = {
        {"/v/clip.avi", "/v/clip.avi"},         {"/v/clip.AVI", "/v/clip.AVI.avi"},
        {"/v/clip", "/v/clip.avi"},             {"/v/clip.avi.bak", "/v/clip.avi.bak.avi"},
        {"/v/take.avi/clip", "/v/take.avi/clip.avi"}, {"/v/.avi", "/v/.avi"},
    };
    for (const auto &n : names)
        EXPECT_EQ(videoSaveName(QString::fromLatin1(n.chosen)), QString::fromLatin1(n.saved)) << n.chosen;

    // No video made in this run: said so without a dialog, also when an earlier run left its video.
    QDir().mkpath(session.folders.temporary);
    const QByteArray bytes(300000, 'v');
    write(QStringLiteral("temp/movie~.avi"), bytes);
    host.saveAnswer = dir.filePath(QStringLiteral("out/first"));
    QDir().mkpath(dir.filePath(QStringLiteral("out")));
    const Status none = SaveVideoFile(session);
    EXPECT_FALSE(none.isOk());
    EXPECT_TRUE(none.message().contains(QStringLiteral("No video")));
    EXPECT_TRUE(host.asked.isEmpty());

    // Made in this run: cancelled does nothing, a name gets the copy.
    setVideoMadeInThisRun(session, true);
    const auto answer = host.saveAnswer;
    host.saveAnswer.reset();
    EXPECT_TRUE(SaveVideoFile(session).isOk());
    EXPECT_EQ(host.asked, QStringList{QStringLiteral("Save file")});
    host.saveAnswer = answer;
    write(QStringLiteral("out/first.avi"), "older");
    EXPECT_TRUE(SaveVideoFile(session).isOk());
    QFile saved(dir.filePath(QStringLiteral("out/first.avi")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes);

    // A folder, or a folder that cannot be written: a message, and no half copy left behind.
    QDir().mkpath(dir.filePath(QStringLiteral("out/folder.avi")));
    host.saveAnswer = dir.filePath(QStringLiteral("out/folder.avi"));
    EXPECT_FALSE(SaveVideoFile(session).isOk());
    host.saveAnswer = dir.filePath(QStringLiteral("nowhere/clip.avi"));
    const Status failed = SaveVideoFile(session);
    EXPECT_FALSE(failed.isOk());
    EXPECT_TRUE(failed.message().contains(QStringLiteral("clip.avi")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.part~")}).isEmpty());
}

TEST_F(VideoPanelTest, CompressorBoxTakesTheStoredChoiceOrMicrosoftVideo1)
{
    const std::vector<Compressor> &codecs = CodecList();
    ASSERT_GE(codecs.size(), 2u);
    const int msvc = codecIndex(QStringLiteral("MSVC"));
    ASSERT_GE(msvc, 0);
    const session::Control &box = ui().at(QStringLiteral("CodecBox"));
    ASSERT_EQ(box.items.size(), qsizetype(codecs.size()));
    for (size_t i = 0; i < codecs.size(); ++i)
        EXPECT_EQ(box.items[qsizetype(i)], codecs[i].description);
    const struct
    {
        int stored, selected;
    } cases[] = {{0, msvc}, {1, 1}, {int(codecs.size()) - 1, int(codecs.size()) - 1}, {99, msvc}, {-3, msvc}};
    for (const auto &c : cases) {
        InitiateCodecs(session, c.stored);
        EXPECT_EQ(box.intValue(), c.selected) << c.stored;
        EXPECT_EQ(selectedCodec(session), codecs[size_t(c.selected)].fourcc) << c.stored;
    }
}

} // namespace
} // namespace tg::video
