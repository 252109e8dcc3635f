#include "MainWindowFixture.h"
#include "bricks/Bricks.h"
#include "main/WindowHost.h"
#include "session/Session.h"
#include "video/Avi.h"
#include "video/VideoControls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

// The windows' own temporary and data folders (the fixture's), and a pictures folder of their own too:
// user-dirs.dirs in a configuration folder of the test's names it, so the user's is never touched.
class WorkingFolderWindowTest : public MainWindowTest
{
protected:
    WorkingFolderWindowTest()
    {
        const QString config = dir.filePath(QStringLiteral("config"));
        QDir().mkpath(config);
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(pictures()) + "\"\n");
        if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    }
    ~WorkingFolderWindowTest() override
    {
        if (m_oldConfig)
            qputenv("XDG_CONFIG_HOME", *m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString pictures() const { return dir.filePath(QStringLiteral("home/Pictures")); }
    QString privateFolder() const { return dir.filePath(QStringLiteral("temp/Trevoglyn")); }
    /// Everything below the private folder, links and hidden files included.
    QStringList leftInPrivateFolder() const
    {
        QStringList left;
        QDirIterator it(privateFolder(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        return left;
    }
    void loadScript(MainWindow &w)
    {
        w.changeTab(QStringLiteral("VideoBtn"));
        auto *codecs = child<QComboBox>(w, "CodecBox");
        ASSERT_TRUE(waitUntil([&] { return codecs->count() > 0; }));
        const QString script = dir.filePath(QStringLiteral("data/Scripts/Circular rings.txt"));
        w.host().openAnswer = [script] { return std::optional<QString>(script); };
        QTest::mouseClick(child<QPushButton>(w, "LoadScriptBtn"), Qt::LeftButton);
        w.handleAction({QStringLiteral("VideoSizeBox"), ui::ControlAction::Change, 1, {}});
    }

    std::optional<QByteArray> m_oldConfig;
};

// Two windows of one user at once: "Create video" in both within a moment, then a LEGO mosaic in both.
// Each window's files (the video, the copy of the picture, the stud pictures) are its own, so both
// succeed; the video player of each plays its own video; nothing is left once both have closed, and the
// pictures folder, never saved into, was never made.
TEST_F(WorkingFolderWindowTest, TwoWindowsMakeVideosAndBrickMosaicsAtOnceAndLeaveNothing)
{
    auto a = start();
    auto b = start();
    const QString folderA = a->session().folders.temporary, folderB = b->session().folders.temporary;
    EXPECT_NE(folderA, folderB);
    for (const QString &folder : {folderA, folderB}) {
        EXPECT_EQ(QFileInfo(folder).absolutePath(), privateFolder());
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }

    loadScript(*a);
    loadScript(*b);
    QTest::mouseClick(child<QPushButton>(*a, "CreateVideoBtn"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*b, "CreateVideoBtn"), Qt::LeftButton);
    EXPECT_TRUE(a->runInProgress() && b->runInProgress());
    ASSERT_TRUE(waitUntil([&] { return !a->runInProgress() && !b->runInProgress(); }, 240000));
    for (MainWindow *w : {a.get(), b.get()}) {
        EXPECT_TRUE(w->host().messages().isEmpty())
            << w->host().messages().join(QLatin1Char('\n')).toStdString();
        const QString movie = video::videoPath(w->session());
        EXPECT_EQ(QFileInfo(movie).absolutePath(), w->session().folders.temporary);
        auto frames = video::readVideoFrames(movie);
        ASSERT_TRUE(frames.isOk()) << frames.message().toStdString();
        EXPECT_EQ(frames->size(), 100u);
    }

    chooseMode(*a, 17);
    chooseMode(*b, 17);
    QTest::mouseClick(child<QPushButton>(*a, "UpdateBtn"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(*b, "UpdateBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !a->runInProgress() && !b->runInProgress(); }, 120000));
    for (MainWindow *w : {a.get(), b.get()}) {
        EXPECT_TRUE(w->host().messages().isEmpty())
            << w->host().messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(bricks::state(w->session()).BrickPicture.isEmpty());
        for (const char *name : {"studs~.bmp", "TrevoglynSource.jpg", "VideoSource.bmp"})
            EXPECT_TRUE(QFileInfo::exists(QDir(w->session().folders.temporary).filePath(QLatin1String(name))))
                << name;
    }

    a.reset();
    EXPECT_FALSE(QFileInfo::exists(folderA));
    EXPECT_TRUE(QFileInfo::exists(QDir(folderB).filePath(QStringLiteral("movie~.avi"))));
    b.reset();
    EXPECT_TRUE(QFileInfo(privateFolder()).isDir());
    EXPECT_EQ(leftInPrivateFolder(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(pictures()));
}

// The pictures folder is made by the first thing saved into it, never at a start nor by a save dialog
// that was cancelled.
TEST_F(WorkingFolderWindowTest, ThePicturesFolderIsMadeOnlyBySomethingSavedIntoIt)
{
    auto w = start();
    EXPECT_EQ(QDir(w->session().folders.pictures).absolutePath(), pictures());
    EXPECT_FALSE(QFileInfo::exists(pictures()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(pictures()).absolutePath()));

    QString asked;
    w->host().saveAnswer = [&](const QString &start, const QStringList &) {
        asked = start;
        EXPECT_TRUE(QFileInfo(QFileInfo(start).absolutePath()).isDir()); // the dialog can show it
        return std::optional<session::SaveChoice>();
    };
    w->findChild<QAction *>(QStringLiteral("SaveBitmapAs1"))->trigger();
    QTest::qWait(20);
    EXPECT_EQ(QFileInfo(asked).absolutePath(), pictures());
    EXPECT_FALSE(QFileInfo::exists(pictures()));

    // Saved automatically after a run: the folder is made for it.
    w->changeTab(QStringLiteral("SettingsBtn"));
    child<QCheckBox>(*w, "AutoSave")->click();
    ASSERT_TRUE(w->session().controls.checked(QStringLiteral("AutoSave")));
    runAndWait(*w);
    EXPECT_TRUE(w->host().messages().isEmpty()) << w->host().messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFileInfo(QDir(pictures()).filePath(QStringLiteral("Result.jpg"))).isFile());
}

QString programPath()
{
    return QStringLiteral(TREVOGLYN_PROGRAM);
}

// Two real windows of one user, each started as its own program: each works in a folder named after its
// process, and both folders are gone once both programs have ended. A program that was killed leaves its
// folder; the next start takes it away.
TEST_F(WorkingFolderWindowTest, TwoProgramsOfOneUserWorkApartAndTheNextStartClearsAKilledOnesFolder)
{
    if (!QFileInfo(programPath()).isExecutable())
        GTEST_SKIP() << "the desktop program is not built beside the tests";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *name : {"TEMP", "TREVOGLYN_DATA", "XDG_CONFIG_HOME"})
        env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    // --screenshot makes the first mosaic (from the built-in picture, copied into the working folder),
    // then ends the program.
    const auto launch = [&](QProcess &p, const char *shot) {
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(programPath(), {QStringLiteral("--screenshot"), dir.filePath(QLatin1String(shot))});
        return p.waitForStarted(30000);
    };
    const auto folderOf = [&](const QProcess &p) {
        for (const QString &name : QDir(privateFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name.startsWith(QString::number(p.processId()) + QLatin1Char('-')))
                return QDir(privateFolder()).filePath(name);
        return QString();
    };
    const auto copiedPicture = [&](const QProcess &p) {
        const QString folder = folderOf(p);
        return !folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/TrevoglynSource.jpg"));
    };

    QProcess first, second;
    ASSERT_TRUE(launch(first, "first.png"));
    ASSERT_TRUE(launch(second, "second.png"));
    EXPECT_TRUE(waitUntil([&] { return copiedPicture(first) && copiedPicture(second); }, 60000))
        << leftInPrivateFolder().join(QLatin1Char(' ')).toStdString();
    EXPECT_NE(folderOf(first), folderOf(second));
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(leftInPrivateFolder(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(pictures()));

    QProcess killed;
    ASSERT_TRUE(launch(killed, "killed.png"));
    ASSERT_TRUE(waitUntil([&] { return copiedPicture(killed); }, 60000));
    const QString leftBehind = folderOf(killed);
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(30000));
    EXPECT_TRUE(QFileInfo(leftBehind).isDir());
    QProcess next;
    ASSERT_TRUE(launch(next, "next.png"));
    ASSERT_TRUE(next.waitForFinished(120000));
    EXPECT_EQ(leftInPrivateFolder(), QStringList());
}

} // namespace
} // namespace tg::test
