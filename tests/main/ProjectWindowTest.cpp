/*
 * Checks projects end to end. A picture made in the window, saved together with its project, must
 * come out byte for byte the same from the batch renderer given only that project. Opening a
 * project must be a single undo step, enter the recent list and keep that list across a restart,
 * and dropping a .prj file on the window must open it. The host's saveAnswer and openAnswer hooks
 * stand in for the file dialogs, and each wait on runInProgress keeps an action from landing in
 * the middle of a run.
 */
#include "MainWindowFixture.h"
#include "main/WindowHost.h"
#include "pendulum/Pendulum.h"
#include "raster/PictureFile.h"
#include "../support/CliRun.h"
#include "../support/TextFile.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QDropEvent>
#include <QUrl>

namespace tg::test {
namespace {

class ProjectWindowTest : public MainWindowTest
{
protected:
    // Looks up a menu action by object name; it returns nullptr if none matches, and callers
    // trigger the result directly.
    QAction *action(MainWindow &w, const char *name) { return w.findChild<QAction *>(QString::fromLatin1(name)); }
    /// Answers the next save dialog with this file.
    void answerSave(MainWindow &w, const QString &path)
    {
        // The lambda captures path by value, so it stays valid after the caller's argument is
        // gone; filter index 0 is always chosen.
        w.host().saveAnswer = [path](const QString &, const QStringList &) {
            return std::optional<session::SaveChoice>(session::SaveChoice{path, 0});
        };
    }
    QByteArray bytes(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as an empty array, so the byte comparison relies on
        // the existence checks made before it.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// Makes the mode's picture in the window, saves it and its project, and has the batch renderer make
    /// the picture again from the project alone: the same bytes.
    void expectTheProjectMakesTheSamePicture(int code, const QString &command, const QStringList &settings = {},
                                             const QStringList &extra = {})
    {
        auto w = start();
        chooseMode(*w, code);
        // Settings are flattened name/value pairs: {"HorSize", "40"} sets HorSize to 40.0, and an
        // odd last element is skipped by the i + 1 test.
        for (int i = 0; i + 1 < settings.size(); i += 2)
            w->session().controls.setValueSilently(settings[i], settings[i + 1].toDouble());
        runAndWait(*w);
        const QString shown = dir.filePath(QStringLiteral("window.png"));
        // For codes 15 and 16 the picture is written straight from the pendulum state's shown
        // image; every other mode saves through the SaveBitmapAs1 action with the answered path.
        if (code == 15 || code == 16) {
            // The figure the window shows (its big graph after "Make big graph").
            ASSERT_TRUE(raster::writePictureFile(shown, pendulum::state(w->session()).shown).isOk());
        } else {
            answerSave(*w, shown);
            action(*w, "SaveBitmapAs1")->trigger();
        }
        // A save asked for while a run still has the session happens right after the run.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(shown); }));
        // Answered without an extension, and the project appears as made.prj, so the save adds the
        // extension.
        answerSave(*w, dir.filePath(QStringLiteral("made")));
        action(*w, "Saveproject1")->trigger();
        const QString project = dir.filePath(QStringLiteral("made.prj"));
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(project); }));
        // The save reports itself in a host message that names the project path with native
        // separators.
        ASSERT_TRUE(waitUntil([&] { return !w->host().messages().isEmpty(); }));
        EXPECT_TRUE(w->host().messages().last().contains(QDir::toNativeSeparators(project)));

        const QString again = dir.filePath(QStringLiteral("again.png"));
        // The renderer's --info output must name the project "made"; extra appends flags such as
        // --big, and the cli folder made by each test is its working directory.
        const CliResult r = runCli(command,
                                   QStringList{QStringLiteral("--project"), project, QStringLiteral("--out"), again,
                                               QStringLiteral("--info")} + extra,
                                   dir.filePath(QStringLiteral("cli")));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("\"Project\":\"made\""))) << r.out.toStdString();
        // The comparison is of file bytes, not just pixels, so encoding differences would fail it
        // too.
        EXPECT_EQ(bytes(again), bytes(shown)) << "mode " << code << r.out.toStdString();
    }
};

TEST_F(ProjectWindowTest, BrokenGlassProjectGivesTheBatchRendererTheSameBytes)
{
    // The folder must exist before the helper runs the batch renderer in it.
    QDir().mkpath(dir.filePath(QStringLiteral("cli")));
    // Random order, shifts and turns: the project's seed is what makes them again.
    expectTheProjectMakesTheSamePicture(13, QStringLiteral("render"),
                                        {QStringLiteral("PaperBox"), QStringLiteral("0")});
}

TEST_F(ProjectWindowTest, LegoProjectGivesTheBatchRendererTheSameBytes)
{
    QDir().mkpath(dir.filePath(QStringLiteral("cli")));
    expectTheProjectMakesTheSamePicture(17, QStringLiteral("bricks"), {QStringLiteral("HorSize"), QStringLiteral("40")});
}

TEST_F(ProjectWindowTest, HarmonographProjectGivesTheBatchRendererTheSameBytes)
{
    QDir().mkpath(dir.filePath(QStringLiteral("cli")));
    // "Make big graph" in the window is the big graph of the batch renderer.
    expectTheProjectMakesTheSamePicture(15, QStringLiteral("pendulum"), {}, {QStringLiteral("--big")});
}

TEST_F(ProjectWindowTest, OpeningAProjectIsOneUndoStepAndIsListedAmongTheRecentOnes)
{
    auto w = start();
    // Pattern=1 and Param 2=70 are what the asserts below expect as the geometry type and the
    // value of TrackBarP2.
    const QString path = writeTestFile(QDir(dir.path()), QStringLiteral("rings.prj"),
                                       "[Project]\nPattern=1\nParam 1=30\nParam 2=70\nGrid=1\n");
    const int modeBefore = w->session().controls.intValue(QStringLiteral("PatternBox"));
    const int p2Before = w->session().controls.intValue(QStringLiteral("TrackBarP2"));

    w->host().openAnswer = [&] { return std::optional<QString>(path); };
    // The open is triggered only after the start-up run has finished.
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    action(*w, "Openproject1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return w->session().grid.GeometryType == 1 && !w->runInProgress(); }));
    QTest::qWait(30);
    EXPECT_EQ(w->session().grid.GeometryType, 1);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP2")), 70);
    // The project panel shows the file's base name with a leading space.
    EXPECT_EQ(child<QLabel>(*w, "ProjectPanel")->text(), QStringLiteral(" rings"));
    EXPECT_EQ(child<QComboBox>(*w, "PatternBox")->currentIndex(), 1);
    ASSERT_EQ(w->recentProjects().size(), 1);
    auto *recent = w->findChild<QMenu *>(QStringLiteral("Recentprojects1"));
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_TRUE(recent->actions()[0]->text().contains(QStringLiteral("rings")));

    // One Undo brings back both the mode and TrackBarP2, which is what makes the open a single
    // step.
    action(*w, "Undo1")->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return !w->runInProgress() && w->session().controls.intValue(QStringLiteral("PatternBox")) == modeBefore;
    }));
    QTest::qWait(30);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("PatternBox")), modeBefore);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP2")), p2Before);

    // The recent list comes back at the next start.
    w->close();
    // The window is closed and destroyed before a second start, which must list the project by its
    // absolute path.
    w.reset();
    auto next = start();
    ASSERT_EQ(next->recentProjects().size(), 1);
    EXPECT_EQ(next->recentProjects()[0], QFileInfo(path).absoluteFilePath());
}

TEST_F(ProjectWindowTest, ADroppedProjectIsOpened)
{
    auto w = start();
    const QString path =
        writeTestFile(QDir(dir.path()), QStringLiteral("dropped.prj"), "[Project]\nPattern=3\nParam 1=20\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The enter event must be accepted as a copy of file URLs; the drop is sent only once the
    // start-up run is over.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QCoreApplication::sendEvent(w.get(), &drop);
    ASSERT_TRUE(waitUntil([&] { return w->session().grid.GeometryType == 3 && !w->runInProgress(); }));
    QTest::qWait(30);
    EXPECT_EQ(w->session().grid.GeometryType, 3);
    EXPECT_EQ(child<QLabel>(*w, "ProjectPanel")->text(), QStringLiteral(" dropped"));
}

} // namespace
} // namespace tg::test
