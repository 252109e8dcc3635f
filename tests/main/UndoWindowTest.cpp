// What the window shows after an abort, an undo, a redo, a project and a video: the picture and the
// controls together, and a status bar and title that say the truth about them.

#include "MainWindowFixture.h"
#include "geometry/DrawingBoard.h"
#include "main/BoardView.h"
#include "main/ResultViewer.h"
#include "main/WindowHost.h"
#include "raster/PictureFile.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <atomic>

namespace tg::test {
namespace {

using ui::ControlAction;

class UndoWindowTest : public MainWindowTest
{
protected:
    QAction *action(MainWindow &w, const char *name)
    {
        return w.findChild<QAction *>(QString::fromLatin1(name));
    }
    QString status(MainWindow &w) { return child<QLabel>(w, "StatusPanel")->text(); }
    QImage shown(MainWindow &w) { return w.viewer().picture(); }
    QByteArray bytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void set(MainWindow &w, const char *name, double value)
    {
        w.handleAction({QString::fromLatin1(name), ControlAction::Change, value, {}});
        w.handleAction({QString::fromLatin1(name), ControlAction::Release, 0, {}});
    }
    void key(MainWindow &w, Qt::Key k, Qt::KeyboardModifiers m = Qt::ControlModifier)
    {
        QTest::keyClick(&w, k, m);
        ASSERT_TRUE(waitUntil([&] { return !w.runInProgress(); }));
        QTest::qWait(30);
    }
    /// A run from the update button that the user aborts at its n-th chance to handle the window.
    void abortedRun(MainWindow &w, int at)
    {
        std::atomic<int> calls{0};
        w.setProcessEventsHook([&w, &calls, at] {
            if (++calls == at)
                w.handleAction({QStringLiteral("UpdateBtn"), ControlAction::Click, 0, {}});
        });
        runAndWait(w);
        w.setProcessEventsHook(nullptr);
        ASSERT_GE(calls.load(), at);
    }
    /// The window without automatic update, on A3 so a run has room to be aborted.
    std::unique_ptr<MainWindow> startManual()
    {
        auto w = start();
        w->activateWindow();
        w->handleAction({QStringLiteral("Automatic"), ControlAction::SetChecked, 0, {}});
        runAndWait(*w);
        return w;
    }
};

// Ctrl+S after an abort once replaced the saved mosaic with the wire frame without a word.
TEST_F(UndoWindowTest, AnAbortedResultIsMarkedUnfinishedAndSavingItAsksFirst)
{
    auto w = startManual();
    const QString saved = dir.filePath(QStringLiteral("mosaic.png"));
    w->host().saveAnswer = [saved](const QString &, const QStringList &) {
        return std::optional<session::SaveChoice>(session::SaveChoice{saved, 0});
    };
    QStringList asked;
    bool answer = false;
    w->host().yesNoAnswer = [&](const QString &q) {
        asked << q;
        return answer;
    };
    action(*w, "SaveBitmap1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(saved); }));
    const QByteArray whole = bytes(saved);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(shownTitle(*w).contains(QStringLiteral("unfinished")));

    abortedRun(*w, 3);
    EXPECT_TRUE(w->session().resultUnfinished);
    EXPECT_TRUE(shownTitle(*w).contains(QStringLiteral("(unfinished)"))) << shownTitle(*w).toStdString();
    EXPECT_TRUE(status(*w).contains(QStringLiteral("Unfinished"))) << status(*w).toStdString();

    action(*w, "SaveBitmap1")->trigger(); // answered No
    QTest::qWait(30);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("unfinished"))) << asked[0].toStdString();
    EXPECT_EQ(bytes(saved), whole);
    EXPECT_FALSE(status(*w).contains(QStringLiteral("Saved")));

    answer = true;
    action(*w, "SaveBitmap1")->trigger();
    QTest::qWait(30);
    EXPECT_EQ(asked.size(), 2);
    EXPECT_NE(bytes(saved), whole);

    // A whole run takes the mark away again.
    runAndWait(*w);
    EXPECT_FALSE(w->session().resultUnfinished);
    EXPECT_FALSE(shownTitle(*w).contains(QStringLiteral("unfinished")));
}

// Esc once threw away the picture shown, and Ctrl+Z moved only the controls back.
TEST_F(UndoWindowTest, CtrlZAfterAnAbortShowsTheLastCompleteResultAgain)
{
    auto w = startManual();
    set(*w, "TrackBarP1", 40);
    runAndWait(*w);
    const QImage complete = shown(*w);
    ASSERT_FALSE(complete.isNull());
    abortedRun(*w, 3);
    ASSERT_NE(shown(*w), complete);

    key(*w, Qt::Key_Z);
    EXPECT_EQ(shown(*w), complete);
    EXPECT_EQ(w->session().ResultBitmap.toImage(), complete); // what a save now writes
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), 40);
    EXPECT_FALSE(shownTitle(*w).contains(QStringLiteral("unfinished")));
    EXPECT_FALSE(status(*w).contains(QStringLiteral("Out of date"))) << status(*w).toStdString();
    EXPECT_FALSE(status(*w).contains(QStringLiteral("Unfinished"))) << status(*w).toStdString();

    key(*w, Qt::Key_Y);
    EXPECT_TRUE(shownTitle(*w).contains(QStringLiteral("(unfinished)")));
    EXPECT_NE(shown(*w), complete);
}

// Undo once set the slider back and left the deformed mosaic in view, and redo still said "Out of date".
TEST_F(UndoWindowTest, UndoAndRedoBringBackThePictureWithItsControlsAndTheStatusSaysSo)
{
    auto w = startManual();
    const QImage flat = shown(*w);
    // Moving a slider without automatic update says at once that the mosaic is out of date, and how.
    set(*w, "TrackBarP1", 88);
    EXPECT_TRUE(status(*w).contains(QStringLiteral("Out of date"))) << status(*w).toStdString();
    EXPECT_TRUE(status(*w).contains(QStringLiteral("F5"))) << status(*w).toStdString();
    runAndWait(*w);
    const QImage deformed = shown(*w);
    ASSERT_NE(deformed, flat);

    key(*w, Qt::Key_Z);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), 0);
    EXPECT_EQ(shown(*w), flat);
    EXPECT_FALSE(status(*w).contains(QStringLiteral("Out of date"))) << status(*w).toStdString();

    key(*w, Qt::Key_Y);
    EXPECT_EQ(w->session().controls.intValue(QStringLiteral("TrackBarP1")), 88);
    EXPECT_EQ(shown(*w), deformed);
    EXPECT_FALSE(status(*w).contains(QStringLiteral("Out of date"))) << status(*w).toStdString();
}

// With no memory for the history every picture but the one shown is dropped; undo makes it again by a
// run with its seed, byte for byte (the broken glass draws its random pieces from that seed).
TEST_F(UndoWindowTest, AStepWhosePictureWasDroppedComesBackAsTheSameBytes)
{
    writeSettings("[Settings]\nUndoMemoryMB=0\n");
    auto w = startManual();
    chooseMode(*w, 13);
    runAndWait(*w);
    const raster::Picture first = w->session().ResultBitmap;
    set(*w, "TrackBarP1", 30);
    runAndWait(*w);
    ASSERT_FALSE(w->session().ResultBitmap == first);
    EXPECT_LE(w->undoHistory().bytesHeld(),
              w->session().ResultBitmap.rowBytes() * size_t(w->session().ResultBitmap.height()));

    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier); // a run makes the dropped picture again
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
    QTest::qWait(50);
    EXPECT_TRUE(w->session().ResultBitmap == first);
    EXPECT_EQ(shown(*w), first.toImage());
    EXPECT_FALSE(status(*w).contains(QStringLiteral("Out of date"))) << status(*w).toStdString();
}

// The remaining stroke was redrawn as faint dots after Ctrl+Z, and an opened kaleidoscope project left
// the board empty until the next stroke.
TEST_F(UndoWindowTest, StrokesUndoneAndProjectsOpenedShowTheLinesAsDrawn)
{
    auto w = startManual();
    chooseMode(*w, 9);
    auto *view = w->findChild<ui::BoardView *>(QStringLiteral("DrawImage"));
    ASSERT_NE(view, nullptr);
    const QRectF area = view->shownRect();
    const auto stroke = [&](double fx, double fy) {
        const QPoint a = (area.topLeft() + QPointF(area.width() * fx, area.height() * fy)).toPoint();
        QTest::mousePress(view, Qt::LeftButton, {}, a);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(view, a + QPoint(i * 4, (i % 4) * 6));
        QTest::mouseRelease(view, Qt::LeftButton, {}, a + QPoint(48, 0));
        QTest::qWait(20);
    };
    stroke(0.3, 0.3);
    const QImage afterOne = view->picture();
    stroke(0.6, 0.5);
    key(*w, Qt::Key_Z);
    ASSERT_EQ(geometry::boardState(w->session()).strokes.size(), 1u);
    EXPECT_EQ(view->picture(), afterOne);
    EXPECT_EQ(view->picture(), w->session().DrawBitmap.toImage());

    const QString project = dir.filePath(QStringLiteral("kaleido.prj"));
    w->host().saveAnswer = [project](const QString &, const QStringList &) {
        return std::optional<session::SaveChoice>(session::SaveChoice{project, 0});
    };
    action(*w, "Saveproject1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(project); }));

    auto again = startManual();
    again->openProject(project);
    ASSERT_TRUE(waitUntil([&] { return !again->runInProgress(); }));
    QTest::qWait(30);
    auto *board = again->findChild<ui::BoardView *>(QStringLiteral("DrawImage"));
    EXPECT_EQ(board->picture(), again->session().DrawBitmap.toImage());
    EXPECT_EQ(board->picture(), afterOne);
}

// Strokes that close no shape once gave a nearly blank result and no word why.
TEST_F(UndoWindowTest, OpenStrokesSayThatOnlyClosedShapesTakeColour)
{
    auto w = startManual();
    chooseMode(*w, 9);
    auto *view = w->findChild<ui::BoardView *>(QStringLiteral("DrawImage"));
    const QRectF area = view->shownRect();
    const QPoint a = (area.topLeft() + QPointF(area.width() * 0.12, area.height() * 0.15)).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, a);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(view, a + QPoint(i * 3, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, a + QPoint(18, 0));
    QTest::qWait(30);
    EXPECT_TRUE(status(*w).contains(QStringLiteral("closed shapes"))) << status(*w).toStdString();
    runAndWait(*w);
    EXPECT_TRUE(status(*w).contains(QStringLiteral("closed shapes"))) << status(*w).toStdString();
}

// A harmonograph project opened while the pattern panel was shown left the panel, its title and the
// update button of the old mode; a saved project was neither named in the status bar nor listed.
TEST_F(UndoWindowTest, ProjectsOpenedAndSavedNameWhatIsNowInForce)
{
    auto w = startManual();
    chooseMode(*w, 15);
    const QString project = dir.filePath(QStringLiteral("swing.prj"));
    w->host().saveAnswer = [project](const QString &, const QStringList &) {
        return std::optional<session::SaveChoice>(session::SaveChoice{project, 0});
    };
    action(*w, "Saveproject1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(project); }));
    EXPECT_EQ(child<QLabel>(*w, "ProjectPanel")->text().trimmed(), QStringLiteral("swing"));
    ASSERT_FALSE(w->recentProjects().isEmpty());
    EXPECT_EQ(w->recentProjects().first(), QFileInfo(project).absoluteFilePath());

    auto other = startManual();
    other->changeTab(QStringLiteral("PatternsBtn"));
    const QString picture = dir.filePath(QStringLiteral("other.png"));
    ASSERT_TRUE(raster::writePictureFile(picture, raster::Picture(60, 40, raster::Rgb{9, 80, 200})).isOk());
    other->openNewPicture(picture);
    ASSERT_TRUE(waitUntil([&] { return !other->runInProgress(); }));
    ASSERT_TRUE(shownTitle(*other).contains(QStringLiteral("other.png")));

    other->openProject(project);
    ASSERT_TRUE(waitUntil([&] { return !other->runInProgress(); }));
    QTest::qWait(50);
    EXPECT_EQ(other->session().grid.GeometryType, 15);
    EXPECT_EQ(child<QPushButton>(*other, "UpdateBtn")->text(), other->session().texts.caption(178));
    ASSERT_NE(other->controlWindow(), nullptr);
    EXPECT_TRUE(other->controlWindow()->isVisible());
    EXPECT_EQ(other->controlWindowState().shownPanel, pipeline::ControlPanel::Pendulum);
    EXPECT_FALSE(shownTitle(*other).contains(QStringLiteral("other.png")))
        << shownTitle(*other).toStdString();
    EXPECT_EQ(child<QLabel>(*other, "ProjectPanel")->text().trimmed(), QStringLiteral("swing"));
}

// A video once left the mode box on the script's mode, the size label on the frame size and a wire frame
// in the viewer.
TEST_F(UndoWindowTest, AfterAVideoTheWindowShowsWhatItShowedBefore)
{
    auto w = startManual();
    chooseMode(*w, 3);
    runAndWait(*w);
    const QImage before = shown(*w);
    const QString size = child<QLabel>(*w, "Label13")->text();
    const int mode = child<QComboBox>(*w, "PatternBox")->currentIndex();

    w->changeTab(QStringLiteral("VideoBtn"));
    const QString script = dir.filePath(QStringLiteral("data/Scripts/Circular rings.txt"));
    ASSERT_TRUE(QFileInfo::exists(script));
    w->host().openAnswer = [script] { return std::optional<QString>(script); };
    QTest::mouseClick(child<QPushButton>(*w, "LoadScriptBtn"), Qt::LeftButton);
    w->handleAction({QStringLiteral("CBOpenPlayer"), ControlAction::SetChecked, 0, {}});
    QTest::mouseClick(child<QPushButton>(*w, "CreateVideoBtn"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }, 120000));
    QTest::qWait(50);

    EXPECT_EQ(child<QComboBox>(*w, "PatternBox")->currentIndex(), mode);
    EXPECT_EQ(w->session().grid.GeometryType, 3);
    EXPECT_EQ(child<QLabel>(*w, "Label13")->text(), size);
    EXPECT_EQ(shown(*w), before);
}

} // namespace
} // namespace tg::test
