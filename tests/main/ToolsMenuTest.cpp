/*
 * Tests the skin and update items of the Tools menu, each against MainWindow objects built on a
 * fresh temporary data folder. The fixture points TREVOGLYN_DATA and TEMP into a QTemporaryDir and
 * creates the Skins folder before any window is made. Tests write Trevoglyn.ini before building a
 * window and read it back afterwards to see what the window stored. Menu items are looked up by
 * object name. The update tests serve their pages from a LoopbackServer and poll the
 * UpdateWindow's stage until the check or download reaches a result.
 */
#include "LoopbackServer.h"
#include "main/MainWindow.h"
#include "main/ResultViewer.h"
#include "main/Skins.h"
#include "main/UpdateWindow.h"
#include "main/WindowHost.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace tg::test {
namespace {

using ui::MainWindow;
using ui::UpdateWindow;

// The skin and update items of the Tools menu, in a window on its own data folder.
class ToolsMenuTest : public ::testing::Test
{
protected:
    // The QTemporaryDir member is built before this body runs, so its paths exist by the time the
    // variables are set, and they are set before any test body constructs a MainWindow.
    ToolsMenuTest()
    {
        qputenv("TREVOGLYN_DATA", dir.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("TEMP", dir.filePath(QStringLiteral("temp")).toLocal8Bit());
        // mkpath creates the parent "data" folder too, so settings can be written there without a
        // separate mkdir.
        QDir().mkpath(skinsFolder());
    }
    ~ToolsMenuTest() override
    {
        // Unsetting the variables keeps them from leaking into later tests in the same process;
        // the member folder is deleted after this body, when dir is destroyed.
        qunsetenv("TREVOGLYN_DATA");
        qunsetenv("TEMP");
    }

    QString skinsFolder() const { return dir.filePath(QStringLiteral("data/Skins")); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("data/Trevoglyn.ini")); }
    /// Settings lines below [Settings]; no picture at start keeps the tests quick.
    void writeSettings(const QByteArray &lines)
    {
        // WriteOnly truncates, so each call replaces the whole file; callers end their lines with
        // a newline, and an ASSERT failure here returns only from this helper, not from the test.
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Settings]\nLoadPictureAtStart=0\n" + lines);
    }
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        // A missing file yields an empty array, so a later contains() check fails instead of
        // crashing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QAction *item(MainWindow &w, const char *name)
    {
        return w.findChild<QAction *>(QString::fromLatin1(name));
    }
    static QColor viewerBackground(MainWindow &w)
    {
        // The background role is checked first, since the Button colour only shows on the viewer
        // while that role is in use.
        EXPECT_EQ(w.viewer().backgroundRole(), QPalette::Button);
        return w.viewer().palette().color(QPalette::Button);
    }
    // The same day-month-year pattern as the Updated= entries the tests write and expect.
    static QString today() { return QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")); }
    static UpdateWindow *updateWindow(MainWindow &w) { return w.findChild<UpdateWindow *>(); }
    // Polls for up to 15 seconds; returns true once an UpdateWindow child exists and its stage is
    // one of those given, false on timeout.
    static bool waitForStage(MainWindow &w, std::initializer_list<UpdateWindow::Stage> stages)
    {
        return QTest::qWaitFor(
            [&] {
                UpdateWindow *u = updateWindow(w);
                return u && std::find(stages.begin(), stages.end(), u->stage()) != stages.end();
            },
            15000);
    }

    QTemporaryDir dir;
};

TEST_F(ToolsMenuTest, BuiltInSkinIsStoredAppliedAndRestored)
{
    const auto &skins = ui::builtInSkins();
    {
        MainWindow w(true);
        // A first start uses skin 2; the viewer, the source preview and the thumbnail strips take its
        // button face.
        EXPECT_TRUE(item(w, "SkinItem2")->isChecked());
        // No settings file exists yet, so the window falls back to kDefaultSkin.
        EXPECT_EQ(viewerBackground(w), skins[ui::kDefaultSkin].button);
        for (const char *name : {"Image2", "FreeMask", "MultiMask"}) {
            auto *surface = w.findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(surface, nullptr) << name;
            EXPECT_EQ(surface->backgroundRole(), QPalette::Button) << name;
            EXPECT_TRUE(surface->autoFillBackground()) << name;
            EXPECT_EQ(surface->palette().color(QPalette::Button), skins[ui::kDefaultSkin].button) << name;
        }

        // The trigger runs synchronously, so reading the file right after it shows whether the
        // skin was written at once.
        item(w, "SkinItem1")->trigger();
        EXPECT_TRUE(readSettings().contains("Skin=1\n")); // written at once, not only at exit
        EXPECT_EQ(viewerBackground(w), skins[1].button);
        EXPECT_TRUE(item(w, "SkinItem1")->isChecked());
        EXPECT_FALSE(item(w, "SkinItem2")->isChecked());
        w.close();
        // Closing must keep Skin=1 rather than write some other value.
        EXPECT_TRUE(readSettings().contains("Skin=1\n"));
    }
    // A second window in the same folder must pick up the stored choice.
    MainWindow again(true);
    EXPECT_TRUE(item(again, "SkinItem1")->isChecked());
    EXPECT_EQ(viewerBackground(again), skins[1].button);

    // A skin brings its widget style along.
    for (const int k : {3, 2}) {
        item(again, qPrintable(QStringLiteral("SkinItem%1").arg(k)))->trigger();
        // Compared in lower case so a style name that differs only in case still matches.
        EXPECT_EQ(QApplication::style()->name().toLower(), skins[k].style.toLower()) << k;
        EXPECT_EQ(viewerBackground(again), skins[k].button) << k;
    }
}

TEST_F(ToolsMenuTest, NewSkinIsOfferedOnlyWithCompressedSkinsAndRestoredFromItsFile)
{
    // A copy of the first built-in skin, renamed and given its own button colour, written out as a
    // file.
    ui::Skin moss = ui::builtInSkins()[0];
    moss.name = QStringLiteral("Moss");
    moss.button = QColor(0x6b, 0x8e, 0x23);
    const QString skn = skinsFolder() + QStringLiteral("/Moss.skn");
    {
        ASSERT_TRUE(ui::writeSkinFile(skinsFolder() + QStringLiteral("/Moss.ini"), moss).isOk());
        MainWindow w(true);
        EXPECT_FALSE(item(w, "Newskin1")->isVisible()); // an ".ini" alone does not count
    }
    ASSERT_TRUE(ui::writeSkinFile(skn, moss).isOk());
    {
        MainWindow w(true);
        EXPECT_TRUE(item(w, "Newskin1")->isVisible());
        // openAnswer stands in for the file dialog and returns the .skn path.
        w.host().openAnswer = [&] { return std::optional<QString>(skn); };
        item(w, "Newskin1")->trigger();
        EXPECT_EQ(viewerBackground(w), moss.button);
        // Skin=-1 together with SkinFile records that the skin comes from a file, so no built-in
        // item stays ticked.
        EXPECT_TRUE(readSettings().contains("Skin=-1\n"));
        EXPECT_TRUE(readSettings().contains(("SkinFile=" + skn).toUtf8()));
        for (const char *name : {"SkinItem0", "SkinItem1", "SkinItem2"})
            EXPECT_FALSE(item(w, name)->isChecked()) << name;
        w.close();
    }
    MainWindow again(true);
    // Waits for queued messages, so the empty check below would catch an error reported at start.
    QTest::qWait(20);
    EXPECT_EQ(viewerBackground(again), moss.button);
    EXPECT_TRUE(again.host().messages().isEmpty());
    again.close();
    EXPECT_TRUE(readSettings().contains("Skin=-1\n"));
}

TEST_F(ToolsMenuTest, BrokenSkinFileSaysSoAndChangesNothing)
{
    const QString broken = skinsFolder() + QStringLiteral("/Broken.skn");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Plain text, not compressed, so loading it as a skin has to fail.
        f.write("not compressed at all");
    }
    writeSettings("Skin=1\n");
    {
        MainWindow w(true);
        // Taken after the window has started, so only changes made by the failed load would show.
        const QByteArray before = readSettings();
        w.host().openAnswer = [&] { return std::optional<QString>(broken); };
        item(w, "Newskin1")->trigger();
        QTest::qWait(20); // messages arrive queued
        ASSERT_EQ(w.host().messages().size(), 1);
        EXPECT_TRUE(w.host().messages()[0].contains(QStringLiteral("Broken.skn")));
        // The skin from Skin=1 stays in use after the failed load.
        EXPECT_EQ(viewerBackground(w), ui::builtInSkins()[1].button);
        EXPECT_TRUE(item(w, "SkinItem1")->isChecked());
        EXPECT_EQ(readSettings(), before);
    }

    // The same file named by the settings: a message at start, the default skin, the settings kept.
    writeSettings(("Skin=-1\nSkinFile=" + broken + "\n").toUtf8());
    // Here the broken file is loaded at start instead of from the menu.
    MainWindow w(true);
    QTest::qWait(20);
    ASSERT_EQ(w.host().messages().size(), 1);
    EXPECT_TRUE(w.host().messages()[0].contains(QStringLiteral("Broken.skn")));
    EXPECT_EQ(viewerBackground(w), ui::builtInSkins()[ui::kDefaultSkin].button);
    EXPECT_TRUE(readSettings().contains("Skin=-1\n"));
    w.close(); // the file stays the choice
    EXPECT_TRUE(readSettings().contains("Skin=-1\n"));
}

// Skin=9 showed the default skin, and closing wrote the 9 back.
TEST_F(ToolsMenuTest, ClosingWritesTheSkinInUse)
{
    // Each case gives the stored entry, the item expected to be ticked and the entry expected
    // after closing.
    const struct
    {
        const char *stored;
        const char *shown; // the ticked item
        const char *written;
    } cases[] = {
        {"Skin=9\n", "SkinItem2", "Skin=2\n"},
        {"Skin=two\n", "SkinItem2", "Skin=2\n"},
        {"Skin=-1\n", "SkinItem2", "Skin=2\n"}, // negative without a skin file
        {"Skin=0\n", "SkinItem0", "Skin=0\n"},
    };
    for (const auto &c : cases) {
        // Each pass rewrites the file, so a case never sees the previous window's output.
        writeSettings(c.stored);
        MainWindow w(true);
        EXPECT_TRUE(item(w, c.shown)->isChecked()) << c.stored;
        EXPECT_TRUE(readSettings().contains(c.stored)) << c.stored; // a start writes nothing
        w.close();
        EXPECT_TRUE(readSettings().contains(c.written)) << c.stored;
    }
}

TEST_F(ToolsMenuTest, UpdateIntervalIsExclusiveAndStored)
{
    {
        MainWindow w(true);
        EXPECT_TRUE(item(w, "Off1")->isChecked());
        // Ends on Weekly, so the value stored at the end of the block is 1; each step also checks
        // that exactly one of the three items is ticked.
        const std::pair<const char *, const char *> choices[] = {{"Monthly1", "UpdateInterval=2\n"},
                                                                 {"Weekly1", "UpdateInterval=1\n"},
                                                                 {"Off1", "UpdateInterval=0\n"},
                                                                 {"Weekly1", "UpdateInterval=1\n"}};
        for (const auto &[name, stored] : choices) {
            item(w, name)->trigger();
            EXPECT_TRUE(readSettings().contains(stored)) << name;
            int checked = 0;
            for (const char *other : {"Off1", "Weekly1", "Monthly1"})
                checked += item(w, other)->isChecked() ? 1 : 0;
            EXPECT_EQ(checked, 1) << name;
            EXPECT_TRUE(item(w, name)->isChecked()) << name;
        }
    }
    // Today's date keeps the weekly check from running at this start.
    QByteArray ini = readSettings();
    // Replaces the old date only where that exact text is in the file; setting it to today means
    // the weekly check is not due when the next window starts.
    ini.replace("Updated=01-01-2014", "Updated=" + today().toLatin1());
    QFile f(settingsPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ini);
    f.close();
    MainWindow again(true);
    EXPECT_TRUE(item(again, "Weekly1")->isChecked());
}

TEST_F(ToolsMenuTest, UpdateNowShowsWhatThePageSaysAndStoresTheDateOnlyAfterACheck)
{
    LoopbackServer server;
    server.page(QStringLiteral("/newer.ini"), "[Update]\nVersion=99.1\nDownload=Trevoglyn-99.1.tgz\n");
    // TREVOGLYN_VERSION is pasted into a string literal, so the page reports the program's own
    // version.
    server.page(QStringLiteral("/same.ini"), "[Update]\nVersion=" TREVOGLYN_VERSION "\n");
    quint16 closedPort = 0;
    {
        // The server is destroyed at the end of this block, so its port no longer has a listener
        // and a request to it fails.
        LoopbackServer gone;
        closedPort = gone.port();
    }
    const struct
    {
        QUrl page;
        UpdateWindow::Stage stage;
        bool downloadEnabled;
    } cases[] = {
        {server.url(QStringLiteral("/newer.ini")), UpdateWindow::Stage::Available, true},
        {server.url(QStringLiteral("/same.ini")), UpdateWindow::Stage::Received, false},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/update.ini").arg(closedPort)), UpdateWindow::Stage::NoCheck,
         false},
    };
    for (const auto &c : cases) {
        // An old Updated date makes it visible whether a check replaced it with today's.
        writeSettings("Updated=05-05-2020\nUpdatePage=" + c.page.toString().toUtf8() + "\n");
        MainWindow w(true);
        item(w, "Updatenow1")->trigger();
        // Waits for any of the three outcomes, so a case that ends in the wrong stage stops the
        // wait early and the stage check below reports it.
        ASSERT_TRUE(waitForStage(
            w, {UpdateWindow::Stage::Available, UpdateWindow::Stage::Received, UpdateWindow::Stage::NoCheck}))
            << c.page.toString().toStdString();
        UpdateWindow *u = updateWindow(w);
        EXPECT_EQ(u->stage(), c.stage) << c.page.toString().toStdString();
        EXPECT_EQ(u->findChild<QPushButton *>(QStringLiteral("DownloadBtn"))->isEnabled(), c.downloadEnabled);
        const QString status = u->findChild<QLabel *>(QStringLiteral("UpdateStatus"))->text();
        // The busy gauge stops once the check has an outcome; a failed check left it running.
        EXPECT_NE(u->findChild<QProgressBar *>(QStringLiteral("UpdateProgress"))->maximum(), 0);
        if (c.stage == UpdateWindow::Stage::NoCheck) {
            EXPECT_TRUE(status.contains(QStringLiteral("No update check was possible")))
                << status.toStdString();
            // A failed check keeps the old date, so the next automatic check still counts as due.
            EXPECT_TRUE(readSettings().contains("Updated=05-05-2020\n"));
        } else {
            const QString newest = c.stage == UpdateWindow::Stage::Available
                                       ? QStringLiteral("99.1")
                                       : QStringLiteral(TREVOGLYN_VERSION);
            EXPECT_TRUE(u->findChild<QLabel *>(QStringLiteral("UpdateInfo"))
                            ->text()
                            .contains(QStringLiteral("Newest version: ") + newest));
            EXPECT_TRUE(readSettings().contains(("Updated=" + today() + "\n").toUtf8()));
        }
        w.close();
    }
}

TEST_F(ToolsMenuTest, WithoutAnUpdateServerUpdateNowSaysSoAndNothingIsAsked)
{
    // With a weekly interval and an old date an automatic check would be due, yet no update page
    // is set.
    writeSettings("Updated=05-05-2020\nUpdateInterval=1\n"); // an automatic check would be due
    MainWindow w(true);
    item(w, "Updatenow1")->trigger();
    QTest::qWait(50);
    // No UpdateWindow is created; the result comes back only as a message.
    EXPECT_EQ(updateWindow(w), nullptr);
    ASSERT_FALSE(w.host().messages().isEmpty());
    EXPECT_TRUE(w.host().messages().last().contains(QStringLiteral("No update server is set")));
    EXPECT_FALSE(w.host().messages().last().contains(QStringLiteral(".example")));
    EXPECT_TRUE(readSettings().contains("Updated=05-05-2020\n"));
}

TEST_F(ToolsMenuTest, DownloadAsksForAFileAndSavesIt)
{
    LoopbackServer server;
    server.page(QStringLiteral("/update.ini"),
                "[Update]\nVersion=99.1\nDownload=/files/Trevoglyn-99.1.tgz\n");
    // 5000 bytes, so the saved file can be compared byte for byte with what the server sent.
    server.page(QStringLiteral("/files/Trevoglyn-99.1.tgz"), QByteArray(5000, 'z'));
    writeSettings("UpdatePage=" + server.url(QStringLiteral("/update.ini")).toString().toUtf8() + "\n");
    MainWindow w(true);
    const QString target = dir.filePath(QStringLiteral("new.tgz"));
    // saveAnswer stands in for the save dialog and returns the target path.
    w.host().saveAnswer = [&](const QString &, const QStringList &) { return std::optional<session::SaveChoice>(session::SaveChoice{target, 0}); };
    item(w, "Updatenow1")->trigger();
    ASSERT_TRUE(waitForStage(w, {UpdateWindow::Stage::Available}));
    QTest::mouseClick(updateWindow(w)->findChild<QPushButton *>(QStringLiteral("DownloadBtn")),
                      Qt::LeftButton);
    // Waits for either download outcome, so a failure ends the wait early and the stage check
    // below names it.
    ASSERT_TRUE(waitForStage(w, {UpdateWindow::Stage::Downloaded, UpdateWindow::Stage::DownloadFailed}));
    EXPECT_EQ(updateWindow(w)->stage(), UpdateWindow::Stage::Downloaded);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray(5000, 'z'));
}

TEST_F(ToolsMenuTest, AutomaticCheckRunsOnlyWhenDue)
{
    LoopbackServer server;
    server.page(QStringLiteral("/update.ini"), "[Update]\nVersion=99.1\nDownload=T.tgz\n");
    const QByteArray page =
        "UpdatePage=" + server.url(QStringLiteral("/update.ini")).toString().toUtf8() + "\n";
    // Builds an Updated date the given number of days back, in the stored format.
    auto daysAgo = [](int days) {
        return QDate::currentDate().addDays(-days).toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
    };
    // With a weekly interval, 6 days back is not yet due and 7 days is; interval 0 is never due,
    // whatever the date.
    const struct
    {
        QByteArray settings;
        bool due;
    } cases[] = {
        {"UpdateInterval=0\nUpdated=01-01-2014\n", false},
        {"UpdateInterval=1\nUpdated=" + daysAgo(6) + "\n", false},
        {"UpdateInterval=1\nUpdated=" + daysAgo(7) + "\n", true},
        // A date that cannot be read is left in the file and makes the check due.
        {"UpdateInterval=2\nUpdated=2014/01/01\n", true},
    };
    for (const auto &c : cases) {
        // Cleared per case so the not-due cases see only requests made by their own window.
        server.requests.clear();
        writeSettings(c.settings + page);
        MainWindow w(true);
        if (c.due) {
            // A newer version opens the window by itself.
            ASSERT_TRUE(waitForStage(w, {UpdateWindow::Stage::Available})) << c.settings.constData();
            EXPECT_TRUE(readSettings().contains(("Updated=" + today() + "\n").toUtf8()));
        } else {
            // A fixed 2.5 second wait gives a check that should not happen the time to show up as
            // a server request or a window.
            QTest::qWait(2500);
            EXPECT_TRUE(server.requests.isEmpty()) << c.settings.constData();
            EXPECT_EQ(updateWindow(w), nullptr);
        }
    }
}

} // namespace
} // namespace tg::test
